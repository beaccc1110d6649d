#pragma once

#include "engine/AzwEpubEng.h"
#include "ui/CAdsDialog.h"
#include "ui/RunController.h"

#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class CMyListCtrl;
class Prompts;
class SourceListModel;
class CxSkinButton;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QCheckBox;

// The main window: the command buttons, the source list, the output
// settings, the Convert buttons and the panel's place, laid out in pixels
// over a painted background. It lays out, connects and paints; the rows live
// in SourceListModel, a run in RunController, and every box or dialog is
// asked through Prompts.
class CCorvidDlg : public QWidget {
    Q_OBJECT

public:
    // `engine` and `prompts` must outlive the window; the engine converts no
    // book for anyone else meanwhile. The panel shows the advertisement page
    // in a browser `makeBrowser` makes; without one, its picture.
    CCorvidDlg(AzwEpubEng& engine, Prompts& prompts, CAdsDialog::ExplorerFactory makeBrowser = {},
               QWidget* parent = nullptr);
    ~CCorvidDlg() override;

    // Adds one row, or says "'<name>' is already added." and adds nothing.
    bool AddSourceFile(const QString& path, const QString& fileName);
    // Files and folders from the command line or a drop: a folder's books
    // (no subfolders), files the engine takes; the rest is left out. Books
    // already listed are named in one box.
    void AddBooks(const QStringList& paths);

    // The page Help and the link open: the user guide shipped with the tools.
    static QUrl MakerUrl();

    SourceListModel* SourceModel() const { return m_model; }
    RunController* Run() const { return m_run; }
    AzwEpubEng& Engine() { return m_engine; }

    // The desktop ends the program (log-out, shut-down): nothing is asked; a
    // run stops as Stop stops it, its book leaving no partial EPUB and no
    // working folder, and the settings are kept. The window may then go.
    void EndSession();

public slots:
    void ShowAbout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void DescribeControls();
    void CreateAdsPanel(CAdsDialog::ExplorerFactory makeBrowser);
    void LoadBitmaps();
    void SetSkins();
    void ConnectCommands();
    void LayoutControls();
    void PaintBackground(QPainter& painter);
    void FollowFrame();
    void SaveSettings();
    // Each command that adds books names those already listed in one box at
    // its end: AddUnlisted and AddFolderBooks gather their names in `listed`,
    // TellListed shows them.
    bool AddUnlisted(const QString& path, const QString& fileName, QStringList& listed);
    void AddFolderBooks(const QString& folder, QStringList& listed);
    void TellListed(const QStringList& names);

    void OnAddFiles();
    void OnAddFolder();
    void OnRemoveSelected();
    void OnRemoveAll();
    void OnBrowse();
    void OnSaveInSource();
    void OnCustomize();
    // The output folder's box and Browse, which only Customize uses.
    void EnableFolderChoice(bool enabled);
    void OnHelp();

    // The run's commands, handed to the run controller with the settings.
    void OnConvertAll();
    void OnConvertSelected();
    void ConvertRows(RunController::Rows rows);
    void ShowRunControls(bool running);
    void ExplainFailure(int row);
    void OnListMenu(const QPoint& pos);

    Prompts& m_prompts;
    SourceListModel* m_model = nullptr;

    CMyListCtrl* m_sourceList = nullptr;
    CxSkinButton* m_btnAddFiles = nullptr;
    CxSkinButton* m_btnAddFolder = nullptr;
    CxSkinButton* m_btnRemoveAll = nullptr;
    CxSkinButton* m_btnRemoveSelected = nullptr;
    CxSkinButton* m_btnHelp = nullptr;
    CxSkinButton* m_btnConvertAll = nullptr;
    CxSkinButton* m_btnConvertSelected = nullptr;
    CxSkinButton* m_btnStop = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QRadioButton* m_radioSaveInSource = nullptr;
    QRadioButton* m_radioCustomize = nullptr;
    QCheckBox* m_checkReflow = nullptr; // the reflowable route instead of pages
    QLabel* m_outputLabel = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_linkSite = nullptr;
    QFrame* m_adsFrame = nullptr;
    CAdsDialog* m_adsPanel = nullptr; // fills m_adsFrame
    QAction* m_aboutAction = nullptr;

    QPixmap m_bmpButtonBack, m_bmpSettingsBack, m_bmpHeader, m_bmpPanelBack, m_bmpHLine, m_bmpVLine;
    QString m_outputFolder;
    QRect m_rcList, m_rcPanel, m_rcSettings;
    QIcon m_hIcon;

    QRect m_restoredOuter; // the stored outer rectangle, until the frame is known
    QSize m_knownFrame{0, 0};
    bool m_settingsSaved = false;

    AzwEpubEng& m_engine;
    RunController* m_run = nullptr;
};
