/*
 * Builds the converter's main window, lays its controls out afresh whenever it is resized, paints
 * the skinned background around them, and passes the user's commands to the book list model, the
 * prompts object and the run controller. The constructor's order matters: the controls are made
 * and described first, then g_options is created and loaded, and only then are the window
 * placement, the output folder and the advertisement panel taken from it. A conversion goes
 * through m_run, whose signals swap the convert buttons for Stop and the progress bar and switch
 * off the other controls. Settings are saved once, by whichever of close, session end or
 * destruction comes first, and g_options is deleted at that point. A close is refused while the
 * run is busy.
 */
#include "ui/CCorvidDlg.h"

#include "base/BookLayout.h"
#include "base/Paths.h"
#include "ui/CAboutDlg.h"
#include "ui/CAdsDialog.h"
#include "ui/CMyListCtrl.h"
#include "ui/COptions.h"
#include "ui/CxSkinButton.h"
#include "ui/DialogUnits.h"
#include "ui/Prompts.h"
#include "ui/SourceListModel.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// Used as the window's own background and as the palette of the plain controls. The background
// painting leaves every control's rectangle unpainted, so these controls fill their rectangles
// with this colour themselves.
const QColor kControlBack(247, 251, 255); // labels, radios, link and the lower buttons sit on it
// Focus outlines that stand out on the buttons' faces: the light top row
// takes the art's hover blue, the blue and red lower buttons white.
const QColor kFocusOnLight(24, 128, 222);
const QColor kFocusOnDark(Qt::white);
// The height of the header bitmap at the top. It is also the boundary for right-clicks: a
// right-click above it opens the About menu, and one below it goes to the usual handling.
constexpr int kHeaderHeight = 87;
// The thickness of the horizontal and vertical rule bitmaps, and of the border of panel background
// drawn around the advertisement frame.
constexpr int kRuleWidth = 5;
// The layout arithmetic never uses a client area smaller than this.
constexpr int kMinLayoutWidth = 800;
constexpr int kMinLayoutHeight = 600;
// Longest output folder the box takes (Linux PATH_MAX less the NUL).
constexpr int kMaxOutputFolder = kPathMaxBytes - 1;

// folder + "/" + name, without doubling a separator the folder ends with.
QString PathInFolder(const QString& folder, const QString& name)
{
    // Both "/books" and "/books/" with "a.azw3" give "/books/a.azw3". The root "/" with the same
    // name gives "/a.azw3".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Where a file dialog opens for `path`: the path when it is a folder, else
// the nearest folder above it that exists; the home folder for an empty or
// relative path (never the program's working folder).
QString DialogFolder(const QString& path)
{
    // QDir::isAbsolutePath("") is false, so an empty setting also goes to the home folder.
    if (!QDir::isAbsolutePath(path))
        return QDir::homePath();
    // cleanPath removes a trailing slash and ".." steps, so the comparison with "/" below can
    // match. For "/home/u/Books/gone/x.azw3", where "gone" no longer exists, the loop climbs to
    // "/home/u/Books".
    QString folder = QDir::cleanPath(path);
    while (!QFileInfo(folder).isDir() && folder != QLatin1String("/"))
        folder = ParentFolder(folder);
    return folder;
}

// A stretch that keeps the bitmap's one-pixel border one pixel wide on
// every side; only the inside is stretched.
void DrawFramedBox(QPainter& painter, const QRect& target, const QPixmap& box)
{
    // The source is the whole bitmap, whatever its size. For a 100x50 target and a 10x10 bitmap,
    // the 8x8 inside of the bitmap is stretched to 98x48, and the four edges are one-pixel strips
    // stretched along their length only.
    const int e = 1;
    const QRect inner = target.adjusted(e, e, -e, -e);
    const QRect src(0, 0, box.width(), box.height());
    painter.drawPixmap(inner, box, src.adjusted(e, e, -e, -e));
    painter.drawPixmap(QRect(target.left(), target.top(), target.width(), e), box, QRect(0, 0, box.width(), e));
    // QRect::bottom() is top + height - 1, so this strip lands on the target's last row and not
    // one row below it. The same holds for right() in the last strip.
    painter.drawPixmap(QRect(target.left(), target.bottom(), target.width(), e), box,
                       QRect(0, box.height() - e, box.width(), e));
    painter.drawPixmap(QRect(target.left(), target.top(), e, target.height()), box, QRect(0, 0, e, box.height()));
    painter.drawPixmap(QRect(target.right(), target.top(), e, target.height()), box,
                       QRect(box.width() - e, 0, e, box.height()));
}

// autoFillBackground makes the widget paint its own rectangle. Without it, that rectangle would be
// left bare, because PaintBackground clips it out.
void OnControlBack(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kControlBack);
    // Setting Window alone would leave the indicator areas of the radio buttons in the style's
    // default colour.
    palette.setColor(QPalette::Button, kControlBack); // the radio buttons fill with this role
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

CCorvidDlg::CCorvidDlg(AzwEpubEng& engine, Prompts& prompts, CAdsDialog::ExplorerFactory makeBrowser, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_prompts(prompts)
    , m_model(new SourceListModel(this))
    , m_engine(engine)
    , m_run(new RunController(engine, *m_model, this))
{
    setObjectName(QStringLiteral("mainWindow"));
    // The layout is drawn for an 8-point dialog font: 11 pixels at 96 DPI.
    QFont dialogFont(QStringLiteral("Liberation Sans"));
    dialogFont.setPixelSize(11);
    setFont(dialogFont);

    // The 256-pixel image is the base. The smaller sizes are added so that each place the icon
    // appears can choose a size drawn for it, instead of a scaled-down copy.
    m_hIcon = QIcon(QStringLiteral(":/icons/tavistel-256.png"));
    for (int size : {16, 32, 48, 64, 128})
        m_hIcon.addFile(QStringLiteral(":/icons/tavistel-%1.png").arg(size), QSize(size, size));
    setWindowIcon(m_hIcon);
    setWindowTitle(QStringLiteral("Tavistel"));
    // kMinWindowWidth and kMinWindowHeight are outer sizes. FollowFrame later takes the window
    // manager's frame off them, once that frame is known.
    setMinimumSize(kMinWindowWidth, kMinWindowHeight);

    CreateControls();
    DescribeControls();

    // g_options lives from here until SaveSettings deletes it. Everything below that reads
    // settings depends on LoadOptions having run first.
    g_options = new COptions;
    LoadOptions();
    // The restored outer rectangle is kept, so that FollowFrame can give it to the inside once the
    // frame size is known. Before the window is shown, the frame size cannot be measured.
    m_restoredOuter = RestoreWindowPlacement(this);
    m_outputFolder = g_options->m_outputPath;
    // Needs the loaded g_options, because the panel's address comes from m_adsAddress.
    CreateAdsPanel(std::move(makeBrowser));

    LoadBitmaps();
    m_sourceList->SetupColumns();
    SetSkins();
    // Every run starts with Customize chosen, whatever the previous run used. The engine's flag is
    // then read back from the radio button, so the two cannot differ.
    m_radioSaveInSource->setChecked(false);
    m_radioCustomize->setChecked(true);
    m_engine.saveInSourceFolder = m_radioSaveInSource->isChecked();
    m_outputEdit->setText(m_outputFolder);
    // The check box is ticked only when the stored layout name equals the reflow name. Any other
    // stored value, an empty one included, leaves it unticked, which means page layout.
    m_checkReflow->setChecked(g_options->m_layout == LayoutName(BookLayout::Reflow));
    ConnectCommands();
    // The geometries given in CreateControls are only starting values. This call moves the
    // controls to positions measured from the current client size.
    LayoutControls();
    m_btnAddFiles->setFocus();
}

CCorvidDlg::~CCorvidDlg()
{
    // SaveSettings does nothing if close or session end has already saved, so a destruction that
    // follows either of them writes nothing a second time.
    SaveSettings();
    // No report may wait for this window any more; the worker ends first.
    m_run->Close();
}

void CCorvidDlg::CreateControls()
{
    // Each skinned button gets its caption only as an accessible name and a tooltip. The face
    // shown on screen comes from its skin images.
    auto skinned = [this](const char* name, const QString& caption, const QRect& at) {
        auto* button = new CxSkinButton(this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(caption);
        button->setToolTip(caption);
        button->setGeometry(at);
        return button;
    };
    // Created in the template's order, which is also the tab order.
    m_btnAddFiles = skinned("addFiles", QStringLiteral("Add File(s)"), DluRect(4, 14, 103, 26));
    m_btnAddFolder = skinned("addFolder", QStringLiteral("Add Folder"), DluRect(110, 14, 103, 26));
    m_btnRemoveSelected = skinned("removeSelected", QStringLiteral("Remove Selected"), DluRect(216, 14, 103, 26));
    m_btnRemoveAll = skinned("removeAll", QStringLiteral("Remove All"), DluRect(324, 14, 103, 26));
    m_btnHelp = skinned("help", QStringLiteral("Help"), DluRect(450, 17, 24, 19));

    m_sourceList = new CMyListCtrl(this);
    m_sourceList->setObjectName(QStringLiteral("sourceList"));
    m_sourceList->setGeometry(DluRect(5, 57, 345, 173));
    m_sourceList->SetSourceModel(m_model);

    m_outputLabel = new QLabel(QStringLiteral("Output Folder :"), this);
    m_outputLabel->setObjectName(QStringLiteral("outputLabel"));
    m_outputLabel->setGeometry(DluRect(45, 256, 52, 8));
    // On the line of the radio button beside it, which is a little taller.
    m_outputLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_radioSaveInSource = new QRadioButton(QStringLiteral("Save target file(s) in source folder."), this);
    m_radioSaveInSource->setObjectName(QStringLiteral("saveInSource"));
    m_radioSaveInSource->setGeometry(DluRect(104, 256, 139, 10));
    m_checkReflow = new QCheckBox(QStringLiteral("Reflowable text (paragraphs, headings and links kept)"), this);
    m_checkReflow->setObjectName(QStringLiteral("reflowableText"));
    m_checkReflow->setToolTip(QStringLiteral("Checked: the EPUB keeps the book's own text, which the reader flows "
                                             "to its screen.\nUnchecked: every page of the book as it prints."));
    // No geometry is given to the check box: adjustSize sizes it to its text, and LayoutControls
    // sets its position.
    m_checkReflow->adjustSize();
    m_radioCustomize = new QRadioButton(QStringLiteral("Customize :"), this);
    m_radioCustomize->setObjectName(QStringLiteral("customize"));
    m_radioCustomize->setGeometry(DluRect(104, 270, 52, 10));
    m_outputEdit = new QLineEdit(this);
    m_outputEdit->setObjectName(QStringLiteral("outputFolder"));
    m_outputEdit->setGeometry(DluRect(157, 269, 139, 14));
    // Typing or pasting stops at this length, so the folder read from the box never exceeds the
    // bound set at kMaxOutputFolder.
    m_outputEdit->setMaxLength(kMaxOutputFolder);
    m_btnBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    m_btnBrowse->setObjectName(QStringLiteral("browse"));
    m_btnBrowse->setGeometry(DluRect(299, 269, 46, 14));
    // Without this, Enter could press Browse as the default button. keyPressEvent also swallows
    // Enter at the window level.
    m_btnBrowse->setAutoDefault(false);

    m_btnConvertSelected = skinned("convertSelected", QStringLiteral("Convert Selected"), DluRect(101, 291, 120, 26));
    m_btnConvertAll = skinned("convertAll", QStringLiteral("Convert All"), DluRect(233, 291, 96, 26));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setGeometry(DluRect(101, 295, 189, 14));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_btnStop = skinned("stop", QStringLiteral("Stop"), DluRect(300, 295, 53, 19));
    m_btnStop->hide();

    m_linkSite = new QLabel(this);
    m_linkSite->setObjectName(QStringLiteral("link"));
    m_linkSite->setGeometry(DluRect(10, 326, 84, 14));
    // The link points to the local guide file. With external links off, a click only emits
    // linkActivated, which ConnectCommands connects to OnHelp, so a failure to open the guide can
    // be reported.
    m_linkSite->setText(QStringLiteral("<a href=\"%1\">Tavistel user guide</a>").arg(MakerUrl().toString()));
    m_linkSite->setToolTip(MakerUrl().toString());
    m_linkSite->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_linkSite->setOpenExternalLinks(false);

    m_adsFrame = new QFrame(this);
    m_adsFrame->setObjectName(QStringLiteral("adsFrame"));
    m_adsFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The frame's width given here stays the panel's width for good. LayoutControls reads it back
    // and changes only the frame's position and height.
    m_adsFrame->setGeometry(DluRect(355, 57, 163, 283));
    QPalette white = m_adsFrame->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_adsFrame->setPalette(white);
    m_adsFrame->setAutoFillBackground(true);

    for (QWidget* w : {static_cast<QWidget*>(m_outputLabel), static_cast<QWidget*>(m_radioSaveInSource),
                       static_cast<QWidget*>(m_radioCustomize), static_cast<QWidget*>(m_linkSite),
                       static_cast<QWidget*>(m_checkReflow)})
        OnControlBack(w);
    // The window background uses the same colour, so that any gap between the clipped-out controls
    // and the painted bitmaps matches the controls.
    QPalette back = palette();
    back.setColor(QPalette::Window, kControlBack);
    setPalette(back);

    m_aboutAction = new QAction(QStringLiteral("&About..."), this);
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    // Adding the action to the window, with WindowShortcut, makes Ctrl+Shift+A work wherever the
    // focus is inside the window, even though the action sits in no menu bar.
    m_aboutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    m_aboutAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_aboutAction);
    // QKeySequence::HelpContents is the platform's help key. The action exists only to carry that
    // shortcut to OnHelp.
    auto* helpAction = new QAction(QStringLiteral("&Help"), this);
    helpAction->setShortcut(QKeySequence::HelpContents);
    addAction(helpAction);
    connect(helpAction, &QAction::triggered, this, &CCorvidDlg::OnHelp);
}

// What a screen reader says of the controls (a skinned button's name is its
// caption, set as it is made), and the order Tab takes them in: the order
// they are read in, top to bottom and left to right.
void CCorvidDlg::DescribeControls()
{
    const QList<std::pair<QWidget*, const char*>> descriptions{
        {m_btnRemoveSelected, "Removes the checked books from the list"},
        {m_btnRemoveAll, "Removes every book from the list"},
        {m_btnHelp, "Opens the user guide"},
        {m_sourceList,
         "The books to convert, with their size, folder and status; the check boxes choose the books "
         "that Convert Selected and Remove Selected take"},
        {m_radioSaveInSource, "Each EPUB book is written into the folder of its Kindle book"},
        {m_radioCustomize, "The EPUB books are written into the output folder"},
        {m_outputEdit, "The folder the EPUB books are written into"},
        {m_btnBrowse, "Chooses the output folder"},
        {m_btnConvertSelected, "Converts the checked books"},
        {m_btnConvertAll, "Converts every book in the list"},
        {m_btnStop, "Stops the run; the books being converted leave no partial EPUB"},
        {m_linkSite, "Opens the user guide"},
    };
    // The descriptions are ASCII literals, so QLatin1String converts them without loss.
    for (const auto& [control, description] : descriptions)
        control->setAccessibleDescription(QLatin1String(description));
    // The book kinds come from the engine, so the description lists the same extensions the engine
    // accepts.
    m_btnAddFiles->setAccessibleDescription(
        QStringLiteral("Adds Kindle books (%1) to the list").arg(AzwEpubEng::BookKinds()));
    m_btnAddFolder->setAccessibleDescription(
        QStringLiteral("Adds the Kindle books (%1) of a folder to the list").arg(AzwEpubEng::BookKinds()));
    // The captions without their colons, and names for what shows none.
    m_outputLabel->setAccessibleName(QStringLiteral("Output folder"));
    m_radioCustomize->setAccessibleName(QStringLiteral("Customize"));
    m_sourceList->setAccessibleName(QStringLiteral("Books"));
    m_outputEdit->setAccessibleName(QStringLiteral("Output folder"));
    m_progress->setAccessibleName(QStringLiteral("Conversion progress"));
    m_linkSite->setAccessibleName(QStringLiteral("Tavistel user guide"));
    m_adsFrame->setAccessibleName(QStringLiteral("Advertisement"));

    // Tab leaves the list instead of walking its cells (the arrows do that).
    m_sourceList->setTabKeyNavigation(false);
    // The filter lets eventFilter turn the label's separate Tab stops into a single stop on its
    // link.
    m_linkSite->installEventFilter(this);
    // m_checkReflow comes straight after the list here, even though it was created later. Tab
    // follows this list, not the order of creation.
    const QList<QWidget*> order{m_btnAddFiles,    m_btnAddFolder, m_btnRemoveSelected, m_btnRemoveAll,
                                m_btnHelp,        m_sourceList,   m_checkReflow,       m_radioSaveInSource,
                                m_radioCustomize, m_outputEdit,   m_btnBrowse,         m_btnConvertSelected,
                                m_btnConvertAll,  m_btnStop,      m_linkSite};
    // Each call chains one neighbour to the next: 15 widgets give 14 calls, from Add File(s)
    // through to the link.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CCorvidDlg::CreateAdsPanel(CAdsDialog::ExplorerFactory makeBrowser)
{
    // Uses the periods from CAdsDialog::kPeriods and the address resolved from the setting. The
    // panel is a child of the white frame.
    m_adsPanel = new CAdsDialog(CAdsDialog::PageAddress(g_options->m_adsAddress), CAdsDialog::kPeriods,
                                std::move(makeBrowser), m_adsFrame);
    // The result of OpenUrl is dropped, so a link the desktop cannot open is never reported to the
    // user.
    connect(m_adsPanel, &CAdsDialog::openLink, this, [this](const QUrl& url) { m_prompts.OpenUrl(url); });
    // With zero margins, the panel fills the frame inside its border and follows the frame's
    // height whenever LayoutControls resizes it.
    auto* layout = new QVBoxLayout(m_adsFrame);
    layout->setContentsMargins(0, 0, 0, 0); // inside the frame's border
    layout->addWidget(m_adsPanel);
}

void CCorvidDlg::LoadBitmaps()
{
    // Loaded from the compiled-in resources. PaintBackground stretches these bitmaps to the
    // current client size on every paint.
    m_bmpButtonBack = QPixmap(QStringLiteral(":/background/button-back.png"));
    m_bmpSettingsBack = QPixmap(QStringLiteral(":/background/settings-back.png"));
    m_bmpHeader = QPixmap(QStringLiteral(":/background/header.png"));
    m_bmpPanelBack = QPixmap(QStringLiteral(":/background/panel-back.png"));
    m_bmpHLine = QPixmap(QStringLiteral(":/background/hline.png"));
    m_bmpVLine = QPixmap(QStringLiteral(":/background/vline.png"));
}

void CCorvidDlg::SetSkins()
{
    // The disabled state shows the normal face.
    auto skin = [](CxSkinButton* button, const QString& stem) {
        const QString base = QStringLiteral(":/buttons/") + stem;
        // The normal image is also passed in the disabled slot, so the buttons that
        // ShowRunControls disables keep their usual look.
        button->SetSkin(base + QStringLiteral("-normal.png"), base + QStringLiteral("-pressed.png"),
                        base + QStringLiteral("-hover.png"), base + QStringLiteral("-normal.png"));
    };
    skin(m_btnAddFiles, QStringLiteral("add-files"));
    skin(m_btnAddFolder, QStringLiteral("add-folder"));
    skin(m_btnRemoveSelected, QStringLiteral("remove-selected"));
    skin(m_btnRemoveAll, QStringLiteral("remove-all"));
    skin(m_btnHelp, QStringLiteral("help"));
    skin(m_btnConvertAll, QStringLiteral("convert-all"));
    skin(m_btnConvertSelected, QStringLiteral("convert-selected"));
    skin(m_btnStop, QStringLiteral("stop"));
    for (CxSkinButton* b : {m_btnAddFiles, m_btnAddFolder, m_btnRemoveSelected, m_btnRemoveAll, m_btnHelp}) {
        // The top row draws over the button background bitmap, and gets a blue focus outline that
        // shows on its light faces.
        b->SetBackBitmap(&m_bmpButtonBack);
        b->SetFocusColor(kFocusOnLight);
    }
    // The lower buttons sit on the plain control colour instead of a bitmap, and their outline is
    // white on blue or red faces.
    for (CxSkinButton* b : {m_btnConvertAll, m_btnConvertSelected, m_btnStop}) {
        b->SetBackColor(kControlBack);
        b->SetFocusColor(kFocusOnDark);
    }
}

void CCorvidDlg::ConnectCommands()
{
    connect(m_btnAddFiles, &QAbstractButton::clicked, this, &CCorvidDlg::OnAddFiles);
    connect(m_btnAddFolder, &QAbstractButton::clicked, this, &CCorvidDlg::OnAddFolder);
    connect(m_btnRemoveSelected, &QAbstractButton::clicked, this, &CCorvidDlg::OnRemoveSelected);
    connect(m_btnRemoveAll, &QAbstractButton::clicked, this, &CCorvidDlg::OnRemoveAll);
    connect(m_btnHelp, &QAbstractButton::clicked, this, &CCorvidDlg::OnHelp);
    connect(m_btnBrowse, &QAbstractButton::clicked, this, &CCorvidDlg::OnBrowse);
    connect(m_radioSaveInSource, &QAbstractButton::clicked, this, &CCorvidDlg::OnSaveInSource);
    connect(m_radioCustomize, &QAbstractButton::clicked, this, &CCorvidDlg::OnCustomize);
    // The link's href is ignored here: OnHelp opens MakerUrl, the same address the href was built
    // from.
    connect(m_linkSite, &QLabel::linkActivated, this, &CCorvidDlg::OnHelp);
    connect(m_sourceList, &CMyListCtrl::pathsDropped, this, &CCorvidDlg::AddBooks);
    connect(m_aboutAction, &QAction::triggered, this, &CCorvidDlg::ShowAbout);

    connect(m_btnConvertAll, &QAbstractButton::clicked, this, &CCorvidDlg::OnConvertAll);
    connect(m_btnConvertSelected, &QAbstractButton::clicked, this, &CCorvidDlg::OnConvertSelected);
    // Stop goes straight to the run controller, with no step in this window.
    connect(m_btnStop, &QAbstractButton::clicked, m_run, &RunController::Stop);
    // runControlsChanged drives ShowRunControls, so the visible set of controls follows the run
    // controller's own state and not the button the user clicked.
    connect(m_run, &RunController::runControlsChanged, this, &CCorvidDlg::ShowRunControls);
    connect(m_run, &RunController::barChanged, m_progress, &QProgressBar::setValue);
    connect(m_run, &RunController::titleChanged, this, &QWidget::setWindowTitle);
    // The run controller asks and informs through these callbacks. The boxes therefore open over
    // this window, and the run needs no pointer to the prompts.
    m_run->inform = [this](const QString& text) { m_prompts.Inform(this, text); };
    m_run->informList
        = [this](const QString& text, const QStringList& items) { m_prompts.InformList(this, text, items); };
    m_run->ask = [this](const QString& text) { return m_prompts.AskYesNo(this, text); };
    m_run->askForAll = [this](const QString& text) { return m_prompts.AskYesNoAll(this, text); };
    // CustomContextMenu turns a right-click on the list into customContextMenuRequested, with the
    // position in viewport coordinates that OnListMenu expects.
    m_sourceList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_sourceList, &QWidget::customContextMenuRequested, this, &CCorvidDlg::OnListMenu);
    connect(m_sourceList, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { ExplainFailure(index.row()); });
}

QUrl CCorvidDlg::MakerUrl()
{
    // A file URL, so opening it goes to the desktop's handler for local HTML files.
    return QUrl::fromLocalFile(ToolFolder() + QStringLiteral("guide.html"));
}

bool CCorvidDlg::AddSourceFile(const QString& path, const QString& fileName)
{
    // For one file, any duplicate is reported straight away. The other adders collect duplicates
    // first, so they can report them all in one box.
    QStringList listed;
    const bool added = AddUnlisted(path, fileName, listed);
    TellListed(listed);
    return added;
}

bool CCorvidDlg::AddUnlisted(const QString& path, const QString& fileName, QStringList& listed)
{
    // A row counts as a duplicate when the model already holds the same path and file name. Its
    // name is then collected for TellListed, and no row is added.
    if (m_model->Contains(path, fileName)) {
        listed << fileName;
        return false;
    }
    m_model->Append(path, fileName);
    return true;
}

// An empty list shows no box at all.
void CCorvidDlg::TellListed(const QStringList& names)
{
    // A folder of hundreds of listed books gives one box, not hundreds.
    if (names.size() == 1)
        m_prompts.Inform(this, QStringLiteral("'%1' is already added.").arg(names.first()));
    else if (names.size() > 1)
        m_prompts.InformList(this, QStringLiteral("%1 books are already added:").arg(names.size()), names);
}

void CCorvidDlg::AddFolderBooks(const QString& folder, QStringList& listed)
{
    const QDir dir(folder);
    // Not recursive: only the folder's own files, hidden and system files included, sorted by name
    // so the new rows appear in name order. Subfolders are ignored.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // Only the name is tested. For example, "a.azw3" is added and "notes.txt" is skipped if
        // the engine accepts only Kindle extensions.
        if (m_engine.AcceptsFile(name))
            AddUnlisted(PathInFolder(folder, name), name, listed);
    }
}

// Called with the command-line arguments and with paths dropped on the list. All duplicates found
// across every path end up in one report.
void CCorvidDlg::AddBooks(const QStringList& paths)
{
    QStringList listed;
    for (const QString& given : paths) {
        const QFileInfo info(given);
        // absoluteFilePath resolves a relative argument against the working folder. A path that
        // names neither a folder nor a file is skipped without a word.
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (info.isDir())
            AddFolderBooks(path, listed);
        else if (info.isFile() && m_engine.AcceptsFile(path))
            AddUnlisted(path, FileNameOf(path), listed);
    }
    TellListed(listed);
}

void CCorvidDlg::OnAddFiles()
{
    const QStringList files = m_prompts.OpenFiles(this, QStringLiteral("Select Files"), m_engine.OpenFileFilter(),
                                                  DialogFolder(g_options->m_sourceFolder));
    // The next dialog opens in the folder of the first file chosen. A cancelled dialog returns an
    // empty list, which leaves both the setting and the list as they were.
    if (!files.isEmpty())
        g_options->m_sourceFolder = ParentFolder(files.first());
    QStringList listed;
    for (const QString& file : files)
        AddUnlisted(file, FileNameOf(file), listed);
    TellListed(listed);
}

void CCorvidDlg::OnAddFolder()
{
    const QString folder
        = m_prompts.ChooseFolder(this, QStringLiteral("Select a folder"), DialogFolder(g_options->m_sourceFolder));
    QStringList listed;
    // A cancelled dialog returns an empty string: the remembered folder stays, and TellListed gets
    // an empty list and shows nothing.
    if (!folder.isEmpty()) {
        g_options->m_sourceFolder = folder;
        AddFolderBooks(folder, listed);
    }
    TellListed(listed);
}

void CCorvidDlg::OnRemoveSelected()
{
    m_model->RemoveChecked();
}

void CCorvidDlg::OnRemoveAll()
{
    // With no rows there is nothing to remove.
    if (m_model->rowCount() == 0)
        return;
    m_model->RemoveAll();
    // Jobs are cleared only while no worker is running or stopping, so a run in progress keeps the
    // jobs it is working through.
    if (m_engine.status != StatusRunning && m_engine.status != StatusStopRequested)
        m_engine.ClearJobs();
}

void CCorvidDlg::OnBrowse()
{
    const QString folder
        = m_prompts.ChooseFolder(this, QStringLiteral("Select a folder"), DialogFolder(m_outputEdit->text()));
    // Cancelled, the box keeps what the user typed there.
    if (folder.isEmpty())
        return;
    m_outputFolder = folder;
    m_outputEdit->setText(m_outputFolder);
}

void CCorvidDlg::OnSaveInSource()
{
    // Unchecked by hand, because clicked fires only for the button the user pressed. The engine's
    // flag is updated here, at the click, not when a conversion starts.
    m_radioCustomize->setChecked(false);
    m_engine.saveInSourceFolder = true;
    EnableFolderChoice(false);
}

void CCorvidDlg::OnCustomize()
{
    // The same as OnSaveInSource, the other way round: output goes to the typed folder, so the box
    // and Browse are switched on.
    m_radioSaveInSource->setChecked(false);
    m_engine.saveInSourceFolder = false;
    EnableFolderChoice(true);
}

void CCorvidDlg::EnableFolderChoice(bool enabled)
{
    m_btnBrowse->setEnabled(enabled);
    m_outputEdit->setEnabled(enabled);
}

void CCorvidDlg::OnHelp()
{
    // Without a browser the desktop opens nothing: then say where the guide is.
    if (!m_prompts.OpenUrl(MakerUrl()))
        m_prompts.Inform(this,
                         QStringLiteral("The desktop could not open the user guide.\nIt is the file %1; open it "
                                        "in a web browser.")
                             .arg(MakerUrl().toLocalFile()));
}

void CCorvidDlg::ShowAbout()
{
    // open() shows the box window-modal without blocking this call. WA_DeleteOnClose frees it when
    // it closes, and the window's font is copied so the box matches.
    auto* about
        = new CAboutDlg(QStringLiteral("%1 %2").arg(QStringLiteral("Tavistel"), QStringLiteral("1.0")), m_hIcon, this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setFont(font());
    about->open();
}

void CCorvidDlg::LayoutControls()
{
    // Below 800x600 the controls are still placed as if for 800x600, so they cannot overlap. A
    // smaller window only crops them.
    const int W = std::max(width(), kMinLayoutWidth);
    const int H = std::max(height(), kMinLayoutHeight);
    const int panelWidth = m_adsFrame->width();

    // Most positions are measured from the right and bottom edges, with the panel's width fixed.
    // At 800x600 and a panel width P, the list runs from (5,92), W-P-15 wide and 316 high, ending
    // on row 407. The panel frame starts at x=795-P, and the convert buttons sit at y=510.
    m_sourceList->setGeometry(5, 92, W - panelWidth - 15, H - 284);
    m_btnHelp->setGeometry(W - 125, 26, 80, 35);
    // The frame's height, H-97, puts its bottom row at H-6. This leaves exactly kRuleWidth rows
    // below it for the rule that PaintBackground draws there.
    m_adsFrame->setGeometry(W - panelWidth - 5, 92, panelWidth, H - 97);
    m_outputLabel->move(W - 778, H - 150);
    m_radioSaveInSource->move(W - 687, H - 150);
    m_radioCustomize->move(W - 687, H - 125);
    m_checkReflow->move(W - 687, H - 178);
    m_outputEdit->move(W - 608, H - 125);
    m_btnBrowse->move(W - 390, H - 125);
    m_btnConvertSelected->move(W - 680, H - 90);
    m_btnConvertAll->move(W - 480, H - 90);
    m_linkSite->move(17, H - 35);
    m_progress->move(W - 680, H - 85);
    m_btnStop->move(W - 390, H - 85);
    // The column widths follow the list's new width.
    m_sourceList->SizeColumns();
    // The background depends on the new control rectangles, so the whole window is repainted.
    update();
}

void CCorvidDlg::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, so width() and height() already hold the new size when
    // LayoutControls reads them.
    QWidget::resizeEvent(event);
    LayoutControls();
}

void CCorvidDlg::PaintBackground(QPainter& painter)
{
    // The rectangles are recomputed on every paint from the controls' current geometry, so they
    // follow the latest layout.
    m_rcList = m_sourceList->geometry();
    m_rcPanel = m_adsFrame->geometry();
    // The settings area runs from the row under the list down to the panel's bottom row, across
    // the list's width.
    m_rcSettings = QRect(QPoint(m_rcList.left(), m_rcList.bottom() + 1), QPoint(m_rcList.right(), m_rcPanel.bottom()));

    // Nothing is painted under a visible control, the list or the panel.
    QRegion clip(rect());
    clip -= m_rcList;
    clip -= m_rcPanel;
    QList<QWidget*> controls{m_btnAddFolder, m_outputLabel,       m_radioSaveInSource, m_radioCustomize,
                             m_checkReflow,  m_outputEdit,        m_btnBrowse,         m_linkSite,
                             m_btnAddFiles,  m_btnRemoveSelected, m_btnRemoveAll,      m_btnHelp};
    // Only the controls on screen are clipped out. The hidden Stop and progress bar, or the hidden
    // convert buttons, must not leave bare holes in the background.
    if (m_run->Converting())
        controls << m_btnStop << m_progress;
    else
        controls << m_btnConvertSelected << m_btnConvertAll;
    for (QWidget* control : controls)
        clip -= control->geometry();
    painter.setClipRegion(clip);

    const int cw = width();
    const int ch = height();
    const QRect rule(0, 0, m_bmpPanelBack.width(), kRuleWidth);
    // Drawn from top to bottom: the header, the rule under it, the left rule, the panel background
    // grown by kRuleWidth on each side of the frame, the rule under the panel, then the settings
    // box.
    painter.drawPixmap(QRect(0, 0, cw, kHeaderHeight), m_bmpHeader);
    painter.drawPixmap(QRect(0, kHeaderHeight, cw, kRuleWidth), m_bmpHLine, rule);
    painter.drawPixmap(QRect(0, kHeaderHeight, kRuleWidth, ch - kHeaderHeight), m_bmpVLine,
                       QRect(0, 0, kRuleWidth, m_bmpSettingsBack.height()));
    painter.drawPixmap(m_rcPanel.adjusted(-kRuleWidth, -kRuleWidth, kRuleWidth, kRuleWidth), m_bmpPanelBack);
    // With the frame's bottom on row H-6, for example 594 at a height of 600, this rule fills rows
    // 595 to 599: the last five rows of the window.
    painter.drawPixmap(QRect(0, m_rcPanel.bottom() + 1, cw, kRuleWidth), m_bmpHLine, rule);
    DrawFramedBox(painter, m_rcSettings, m_bmpSettingsBack);
}

void CCorvidDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter);
}

void CCorvidDlg::closeEvent(QCloseEvent* event)
{
    // Refused while any worker lives, a stop being honoured included: the
    // worker may still need this window for its last reports.
    if (m_run->Busy()) {
        // Ignoring the event keeps the window open. Settings are saved only when a close is
        // accepted.
        m_prompts.Inform(this, QStringLiteral("Operation is not supported.\nPlease stop the converting."));
        event->ignore();
        return;
    }
    SaveSettings();
    event->accept();
}

void CCorvidDlg::EndSession()
{
    // No box may wait for an answer now: the overwrite question says No.
    m_run->Close();
    SaveSettings();
}

void CCorvidDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc do nothing: only the close command ends the window.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Accepting the key stops it from reaching the base class, so neither key activates a button
    // or closes the window.
    case Qt::Key_Escape: event->accept(); return;
    }
    QWidget::keyPressEvent(event);
}

void CCorvidDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // Below the header, the event takes its usual course.
    if (event->pos().y() >= kHeaderHeight)
        return QWidget::contextMenuEvent(event);
    QMenu menu(this);
    menu.addAction(m_aboutAction);
    // exec blocks until the menu closes. The menu is local and shares the same About action as the
    // keyboard shortcut.
    menu.exec(event->globalPos());
}

bool CCorvidDlg::event(QEvent* event)
{
    // The base handler runs first, so the geometry that FollowFrame reads already reflects the
    // move, resize or show.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        FollowFrame();
    return handled;
}

bool CCorvidDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The link is one Tab stop, its link selected (so it shows, and Enter
    // follows it): a label would take one Tab for itself, showing nothing,
    // and Backtab would land on its link again.
    if (watched != m_linkSite)
        return QWidget::eventFilter(watched, event);
    // This fires only while no link is selected. A focus-in that comes after the link has been
    // selected does not send another key.
    if (event->type() == QEvent::FocusIn && !m_linkSite->hasSelectedText()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            // The label's own way to its link.
            QKeyEvent toLink(QEvent::KeyPress, reason == Qt::TabFocusReason ? Qt::Key_Tab : Qt::Key_Backtab,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(m_linkSite, &toLink);
        }
    } else if (event->type() == QEvent::KeyPress && m_linkSite->hasSelectedText()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held. Both count as going
        // back.
        const bool back = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
        // With Ctrl or Alt held, the key is left to its usual meaning. Plain Tab or Backtab moves
        // the focus to the neighbouring control in the tab order, and the filter consumes the key.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return focusNextPrevChild(!back);
    }
    return QWidget::eventFilter(watched, event);
}

void CCorvidDlg::FollowFrame()
{
    // The minimum and the stored size are outer sizes; once the window
    // manager has framed the window, take the frame off the inside.
    const QSize frame = frameGeometry().size() - size();
    // The method acts once for each new frame size, and only on a visible window, where the frame
    // can be measured.
    if (frame == m_knownFrame || !isVisible())
        return;
    m_knownFrame = frame;
    // With a frame 10 wide and 37 high, the inside minimum becomes kMinWindowWidth-10 by
    // kMinWindowHeight-37, so the outer minimum stays as designed.
    setMinimumSize(kMinWindowWidth - frame.width(), kMinWindowHeight - frame.height());
    // The restored size is applied once, the first time a frame is known, and then cleared. A
    // later change of frame does not resize the window back. A maximized window is left at its
    // size.
    if (m_restoredOuter.isValid() && !isMaximized())
        resize(m_restoredOuter.size() - frame);
    m_restoredOuter = QRect();
}

void CCorvidDlg::SaveSettings()
{
    // m_settingsSaved makes the first caller the only one to write. The null check covers calls
    // made after g_options has been deleted.
    if (m_settingsSaved || !g_options)
        return;
    m_settingsSaved = true;
    // The box's current text is saved, even if it has not been used in a conversion.
    m_outputFolder = m_outputEdit->text();
    g_options->m_outputPath = m_outputFolder;
    g_options->m_layout = LayoutName(m_checkReflow->isChecked() ? BookLayout::Reflow : BookLayout::Pages);
    SaveOptions();
    SaveWindowPlacement(this);
    // After this, g_options is null for the rest of the window's life.
    delete g_options;
    g_options = nullptr;
}

void CCorvidDlg::OnConvertAll()
{
    ConvertRows(RunController::Rows::All);
}

void CCorvidDlg::OnConvertSelected()
{
    ConvertRows(RunController::Rows::Checked);
}

void CCorvidDlg::ConvertRows(RunController::Rows rows)
{
    // The box is read at the moment of the click, so the text typed there since the last run is
    // the folder used.
    m_outputFolder = m_outputEdit->text();
    m_run->Convert(rows, m_outputFolder, m_checkReflow->isChecked() ? BookLayout::Reflow : BookLayout::Pages);
}

void CCorvidDlg::ShowRunControls(bool running)
{
    // The two convert buttons and the Stop button with the progress bar share the same strip of
    // the window. Only one of these sets is shown at a time.
    m_btnConvertAll->setVisible(!running);
    m_btnConvertSelected->setVisible(!running);
    m_btnStop->setVisible(running);
    m_progress->setVisible(running);
    for (QWidget* control : {static_cast<QWidget*>(m_btnAddFiles), static_cast<QWidget*>(m_btnAddFolder),
                             static_cast<QWidget*>(m_btnRemoveSelected), static_cast<QWidget*>(m_btnRemoveAll),
                             static_cast<QWidget*>(m_btnBrowse), static_cast<QWidget*>(m_radioCustomize),
                             static_cast<QWidget*>(m_radioSaveInSource), static_cast<QWidget*>(m_btnHelp),
                             static_cast<QWidget*>(m_outputEdit), static_cast<QWidget*>(m_checkReflow)})
        control->setEnabled(!running);
    // A folder that no target goes into is not offered after the run.
    EnableFolderChoice(!running && m_radioCustomize->isChecked());
    // PaintBackground's clip depends on which set of controls is visible, so the background has to
    // be repainted after the swap.
    update();
}

void CCorvidDlg::ExplainFailure(int row)
{
    const QString explanation = m_model->Explanation(row);
    // A row with no explanation gives no box, so double-clicking an ordinary row does nothing.
    if (!explanation.isEmpty())
        m_prompts.Inform(this, explanation);
}

void CCorvidDlg::OnListMenu(const QPoint& pos)
{
    const int row = m_sourceList->indexAt(pos).row();
    // indexAt returns an invalid index when the click lands below the last row. Its row is -1, so
    // no menu appears.
    if (row < 0)
        return;
    QMenu menu(this);
    for (const SourceListModel::RowAction& action : m_model->RowActions(row)) {
        // Each action is captured by value, so the lambda keeps its own text, explanation and
        // folder. exec blocks, so the connections end when the menu is destroyed.
        connect(menu.addAction(action.text), &QAction::triggered, this, [this, action] {
            if (!action.explanation.isEmpty())
                m_prompts.Inform(this, action.explanation);
            // An explanation is shown first, then the folder is opened. A folder the desktop
            // cannot open is named in a message.
            if (!action.open.isEmpty() && !m_prompts.OpenUrl(QUrl::fromLocalFile(action.open)))
                m_prompts.Inform(this, QStringLiteral("The desktop could not open the folder %1.").arg(action.open));
        });
    }
    // A row with no actions shows no empty menu.
    if (!menu.isEmpty())
        menu.exec(m_sourceList->viewport()->mapToGlobal(pos));
}
