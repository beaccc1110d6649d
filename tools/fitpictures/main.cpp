// fitpictures --pages BOOK.html REPORT.json | --reflow FOLDER REPORT.json:
// the picture work of both routes on the folder mobi2html wrote, in a
// process of its own, so that the converter's Stop or time limit ends it
// whatever a decoder is doing.
//   --pages   points BOOK.html at copies the PDF step can draw (GIFs as
//             JPEG, other formats as PNG, huge ones scaled down) and writes
//             it as new_BOOK.html beside it (ImageNormaliser)
//   --reflow  stores the pictures an e-reader cannot show, or should not
//             keep as they are, as copies beside them (ReflowPictures)
// REPORT.json (base/PictureReport) names what was written and every picture
// left out. Exit status 0 with the report written, 1 with the reason on
// stderr, 2 for a usage error.
#include "base/PictureFormat.h"
#include "base/PictureReport.h"
#include "tools/fitpictures/ImageNormaliser.h"
#include "tools/fitpictures/ReflowPictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The memory the tool may take: far more than the picture limits let a
// decoder need, far less than a decoder running away would take of the
// machine.
constexpr rlim_t kAddressSpaceBytes = rlim_t(4) << 30;

int Fail(const QString& message)
{
    std::fprintf(stderr, "fitpictures: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const rlimit memory{kAddressSpaceBytes, kAddressSpaceBytes};
    setrlimit(RLIMIT_AS, &memory);
    // Pictures are drawn in memory (an SVG drawing's text needs the fonts of
    // a GUI application): no display is needed, and none is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The decoders' own complaints ("Corrupt JPEG data: ...") are not for the
    // user: the report names each picture that cannot be used.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false\nqt.svg*=false"));
    // A GUI application is most of the tool's start (its fonts): it is made
    // for the page route, which paints, and for SVG drawings, whose text
    // needs the fonts; the other decoders need none.
    const bool reflow = argc == 4 && std::strcmp(argv[1], "--reflow") == 0;
    const bool needsGui = !reflow || PictureFormatsIn(QFile::decodeName(argv[2])).contains("svg");
    // A picture that names no resolution gets the screen's, 96 dots per inch
    // on the offscreen one; without a GUI application Qt would give it 100.
    if (!needsGui)
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    const std::unique_ptr<QCoreApplication> app
        = needsGui ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);

    const QStringList arguments = app->arguments().mid(1);
    if (arguments.size() != 3 || (arguments[0] != u"--pages" && arguments[0] != u"--reflow")) {
        std::fputs("usage: fitpictures --pages BOOK.html REPORT.json | --reflow FOLDER REPORT.json\n", stderr);
        return 2;
    }
    PictureReport report;
    if (arguments[0] == u"--pages") {
        report.html = NormaliseImages(arguments[1], &report.leftOut, &report.bookNames);
        if (report.html.isEmpty())
            return Fail(QStringLiteral("cannot write the HTML with JPEG pictures beside %1").arg(arguments[1]));
    } else {
        report = StorePicturesAsCoreTypes(arguments[1]);
    }
    if (!report.Write(arguments[2]))
        return Fail(QStringLiteral("cannot write %1").arg(arguments[2]));
    return 0;
}
