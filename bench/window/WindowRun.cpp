// window_run [--lanes N] [--reflow] OUT_DIR BOOK...: the window as the program
// opens it (its panel showing the picture, no browser), on the platform Qt is
// given (offscreen for a benchmark), converting every book into OUT_DIR with
// N books at once (default: one per core, as the window does); it quits when
// the run has ended. Prints each row's status; exit status 0 when every book
// ended Finished. Boxes are not shown: their text goes to stderr and a
// question is answered No. bench/window_lanes.sh times it.
#include "base/CoreCount.h"
#include "base/Paths.h"
#include "engine/AzwEpubEng.h"
#include "ui/CCorvidDlg.h"
#include "ui/Prompts.h"
#include "ui/RunController.h"
#include "ui/SourceListModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>

#include <cstdio>

namespace {

class QuietPrompts : public Prompts {
public:
    void Inform(QWidget*, const QString& text) override { std::fprintf(stderr, "box: %s\n", qPrintable(text)); }
    void InformList(QWidget*, const QString& text, const QStringList& items) override
    {
        std::fprintf(stderr, "box: %s\n%s\n", qPrintable(text), qPrintable(items.join(QLatin1Char('\n'))));
    }
    bool AskYesNo(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "question (No): %s\n", qPrintable(text));
        return false;
    }
    Answer AskYesNoAll(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "question (No): %s\n", qPrintable(text));
        return Answer::No;
    }
    QStringList OpenFiles(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    bool OpenUrl(const QUrl&) override { return false; }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Harrowgate"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavistel"));
    SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR "/"));
    QStringList args = app.arguments().mid(1);
    int lanes = CoreCount();
    bool reflow = false;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--lanes") && !args.isEmpty())
            lanes = args.takeFirst().toInt();
        else if (option == QLatin1String("--reflow"))
            reflow = true;
        else
            args.clear();
    }
    if (args.size() < 2 || lanes < 1) {
        std::fprintf(stderr, "usage: window_run [--lanes N] [--reflow] OUT_DIR BOOK...\n");
        return 2;
    }
    const QString out = QDir(args.takeFirst()).absolutePath();
    QDir().mkpath(out);

    AzwEpubEng engine;
    QuietPrompts prompts;
    CCorvidDlg window(engine, prompts);
    window.show();
    window.Run()->lanes = lanes;
    window.findChild<QLineEdit*>(QStringLiteral("outputFolder"))->setText(out);
    window.findChild<QCheckBox*>(QStringLiteral("reflowableText"))->setChecked(reflow);
    window.AddBooks(args);
    RunController* run = window.Run();
    // The run's end puts the plain title back.
    QObject::connect(run, &RunController::titleChanged, &app, [run] {
        if (!run->Busy())
            QCoreApplication::quit();
    });
    window.findChild<QAbstractButton*>(QStringLiteral("convertAll"))->click();
    if (!run->Busy())
        return 1;
    app.exec();
    engine.WaitForWorker();

    bool allFinished = window.SourceModel()->rowCount() == args.size();
    for (int row = 0; row < window.SourceModel()->rowCount(); ++row) {
        const QString status = window.SourceModel()->index(row, SourceListModel::ColStatus).data().toString();
        std::printf("%s: %s\n", qPrintable(window.SourceModel()->PathAt(row)), qPrintable(status));
        allFinished = allFinished && status == QLatin1String("Finished");
    }
    return allFinished ? 0 : 1;
}
