#pragma once

#include "ui/CExplorer.h"

class CAdsPage;
class QWebEngineView;

// The panel's browser on Qt WebEngine: a private (off-the-record) profile, so
// nothing of the advertisement pages is kept on disk; no scroll bars and no
// built-in error page (the panel shows its picture instead); links the user
// follows leave the panel (CAdsPage), each click in the view letting one go;
// the browser never hands an address to the desktop by itself.
class CWebExplorer : public CExplorer {
    Q_OBJECT

public:
    explicit CWebExplorer(QWidget* parent = nullptr);
    ~CWebExplorer() override;

    void Navigate(const QUrl& address) override;

    QWebEngineView* View() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWebEngineView* m_view;
    CAdsPage* m_page;
};
