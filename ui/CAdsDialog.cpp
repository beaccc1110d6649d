#include "ui/CAdsDialog.h"

#include "ui/AdsServerCheck.h"
#include "ui/CExplorer.h"

#include <QImage>
#include <QLabel>
#include <QStyle>

namespace {

const char* const kDefaultAddress = "http://ads.tavistel.invalid/ads/tavistel/ads.php";
// The picture's plain margin: a panel this much narrower or shorter on each
// side loses only plain colour, so the picture keeps its size and sharpness.
constexpr int kPlainEdge = 4;

} // namespace

CAdsDialog::CAdsDialog(const QUrl& address, const Periods& periods, ExplorerFactory makeExplorer, QWidget* parent)
    : QWidget(parent)
    , m_address(address)
    , m_periods(periods)
    , m_makeExplorer(std::move(makeExplorer))
    , m_check(std::make_unique<AdsServerCheck>(address, periods.timeoutMs))
    , m_bitmap(QStringLiteral(":/background/panel-picture.png"))
{
    setObjectName(QStringLiteral("adsPanel"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("adsPicture"));
    m_picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Below the picture the panel goes on in the colour of its foot.
    QPalette foot = m_picture->palette();
    if (!m_bitmap.isNull())
        foot.setColor(QPalette::Window, m_bitmap.toImage().pixelColor(0, m_bitmap.height() - 1));
    m_picture->setPalette(foot);
    m_picture->setAutoFillBackground(true);
    m_picture->setGeometry(rect());

    connect(&m_timer, &QTimer::timeout, this, &CAdsDialog::OnTimer);
    if (m_makeExplorer)
        m_timer.start(m_periods.firstMs);
}

CAdsDialog::~CAdsDialog()
{
    // A load the browser gives up as it goes must not report to a panel half gone.
    if (m_browser) {
        m_browser->disconnect(this);
        delete m_browser;
    }
}

QUrl CAdsDialog::PageAddress(const QString& setting)
{
    const QString fromEnvironment = qEnvironmentVariable("TAVISTEL_ADS_URL");
    if (!fromEnvironment.isEmpty())
        return QUrl(fromEnvironment);
    if (!setting.isEmpty())
        return QUrl(setting);
    return QUrl(QLatin1String(kDefaultAddress));
}

void CAdsDialog::OnTimer()
{
    // The answer of a check that has ended is taken before the next starts;
    // while one still runs this tick starts none.
    m_serverReachable = m_check->Reachable();
    if (m_check->Start())
        emit checkStarted();
    const bool underWay = m_navigating && !m_navigationAge.hasExpired(m_periods.patienceMs);
    const bool backingOff = m_sinceUnfit.isValid() && !m_sinceUnfit.hasExpired(m_periods.backOffMs);
    if (!m_pageShown && !underWay && !backingOff && m_serverReachable) {
        m_navigateFailed = false;
        Navigate();
    }
    m_timer.start(m_periods.nextMs);
}

void CAdsDialog::Navigate()
{
    if (!m_browser) {
        m_browser = m_makeExplorer(this);
        m_browser->setObjectName(QStringLiteral("adsBrowser"));
        m_browser->hide();
        connect(m_browser, &CExplorer::pageLoaded, this, &CAdsDialog::OnPageLoaded);
        connect(m_browser, &CExplorer::navigateFailed, this, &CAdsDialog::OnNavigateFailed);
        connect(m_browser, &CExplorer::linkActivated, this, &CAdsDialog::openLink);
        connect(m_browser, &CExplorer::pageUnfit, this, &CAdsDialog::OnPageUnfit);
        PlaceBrowser();
    }
    m_navigating = true;
    m_navigationAge.start();
    m_browser->Navigate(m_address);
}

void CAdsDialog::OnPageLoaded()
{
    // A page loading after a failure is the browser's own, not ours.
    if (m_navigateFailed)
        return;
    m_navigating = false;
    m_picture->hide();
    m_browser->show();
    m_pageShown = true;
}

void CAdsDialog::OnNavigateFailed()
{
    m_navigating = false;
    m_pageShown = false;
    m_navigateFailed = true;
    if (m_browser)
        m_browser->hide();
    PlacePicture();
    m_picture->show();
}

void CAdsDialog::OnPageUnfit()
{
    // The browser goes, and its renderer with it; the next navigation makes a new one.
    m_browser->disconnect(this);
    m_browser->hide();
    m_browser->deleteLater();
    m_browser = nullptr;
    m_navigating = false;
    m_pageShown = false;
    m_sinceUnfit.start();
    PlacePicture();
    m_picture->show();
}

void CAdsDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlacePicture();
    PlaceBrowser();
}

void CAdsDialog::PlacePicture()
{
    // At its own size from the top; scaled down only when the panel is smaller.
    m_picture->setGeometry(rect());
    if (m_bitmap.width() <= width() + 2 * kPlainEdge && m_bitmap.height() <= height() + 2 * kPlainEdge)
        m_picture->setPixmap(m_bitmap);
    else if (!size().isEmpty())
        m_picture->setPixmap(m_bitmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void CAdsDialog::PlaceBrowser()
{
    if (!m_browser)
        return;
    // The browser's border and scroll bars lie outside the visible area.
    const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_browser->setGeometry(rect().adjusted(-edge, -edge, edge + scroll, edge + scroll));
}
