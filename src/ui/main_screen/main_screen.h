#pragma once

#include "common/work_scope.h"

#include "ui/main_screen/earth_seam.h"
#include "ui/main_screen/main_content.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QWindow;

namespace brannox {
class TamselHomeState;
}

namespace brannox::ui {

class AppHeader;
class ConnectButton;
class HomeDialogs;
class InfoTile;
class MiniActionButton;
class ScreenAnimations;
class StatusPanel;

// The one screen: the space background filling the window, the header, and the main content —
// the globe beside the control column from a content width of 980 on, else the globe above the
// column in one scrolling column. The controls are read from the controller at each of its
// state changes; the animations repaint only the globe and the connect button.
class MainScreen : public QWidget {
    Q_OBJECT

public:
    MainScreen(TamselHomeState& home, HomeDialogs& dialogs, QWidget* parent = nullptr);
    ~MainScreen() override;

    AppHeader* header() const { return m_header; }
    StatusPanel* statusPanel() const { return m_status; }
    InfoTile* serverTile() const { return m_server; }
    ConnectButton* connectButton() const { return m_connect; }
    MiniActionButton* supportButton() const { return m_support; }
    MiniActionButton* settingsButton() const { return m_settings; }
    ScreenEarth* earth() const { return m_earth; }
    ScreenAnimations* animations() const { return m_animations; }
    QScrollArea* scrollArea() const { return m_scroll; }

    bool isWideLayout() const { return m_wide; }
    double earthSize() const { return m_earthSize; }
    const MainContent& content() const { return m_content; }

    // Reads the controller now. At each of its state changes the screen does so too, but hidden
    // (to the tray) only when shown again: a connected client's duration changes every second,
    // and laying out the screen's texts for nobody was most of what a hidden client did.
    void refresh();
    // Whether anybody can see the screen: shown, its window neither minimised nor unexposed.
    // Only then do the animations run.
    bool isSeen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _layout();
    double _columnHeight(double width) const;
    void _placeColumn(double left, double top, double width);
    void _placeNarrowEarth();
    void _followVisibility();
    void _homeChanged();

    ScopeRef<TamselHomeState> m_home;
    ScopeRef<HomeDialogs> m_dialogs;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWindow> m_watchedHandle;
    ScreenSpace* m_space = nullptr;
    AppHeader* m_header = nullptr;
    ScreenEarth* m_earth = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_scrollContent = nullptr;
    ConnectButton* m_connect = nullptr;
    StatusPanel* m_status = nullptr;
    InfoTile* m_server = nullptr;
    MiniActionButton* m_support = nullptr;
    MiniActionButton* m_settings = nullptr;
    ScreenAnimations* m_animations = nullptr;
    MainContent m_content;
    bool m_refreshWhenShown = false;
    bool m_wide = false;
    double m_earthSize = 0;
    QPointF m_earthCentreInContent; // the narrow layout's globe, in the scrolled content
    int m_statusHeight = -1;
    double m_columnWidth = 0;
};

} // namespace brannox::ui
