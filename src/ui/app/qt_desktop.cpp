#include "ui/app/qt_desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

#ifdef Q_OS_WIN
#include "platform/windows_elevation.h"

#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <windows.h>
#endif

namespace brannox::ui {

#ifdef Q_OS_WIN
namespace {

// Releases a COM interface when it goes out of scope.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (m_pointer) {
            m_pointer->Release();
        }
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* operator->() const { return m_pointer; }
    T* get() const { return m_pointer; }
    T** put() { return &m_pointer; }
    void** putVoid() { return reinterpret_cast<void**>(&m_pointer); }

private:
    T* m_pointer = nullptr;
};

// A BSTR freed when it goes out of scope.
class Bstr {
public:
    explicit Bstr(const QString& text)
        : m_text(SysAllocString(reinterpret_cast<const OLECHAR*>(text.utf16()))) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_text; }

private:
    BSTR m_text;
};

// COM for this thread for as long as the object lives (Qt's GUI thread usually has it already).
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

// Opens a link through the desktop's shell (Explorer), which runs without elevation as the
// signed-in user: the browser then starts as that user too, never as an administrator. The
// shell's desktop folder view hands out the shell's own ShellExecute.
bool openThroughDesktopShell(const QString& link) {
    const ComScope com;
    if (!com.usable()) {
        return false;
    }
    ComPtr<IShellWindows> shellWindows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_PPV_ARGS(shellWindows.put())))) {
        return false;
    }
    VARIANT location{};
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT empty{};
    empty.vt = VT_EMPTY;
    long window = 0;
    ComPtr<IDispatch> desktop;
    if (shellWindows->FindWindowSW(&location, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                                   desktop.put()) != S_OK ||
        !desktop.get()) {
        return false;
    }
    ComPtr<IServiceProvider> services;
    ComPtr<IShellBrowser> browser;
    ComPtr<IShellView> view;
    ComPtr<IDispatch> background;
    ComPtr<IShellFolderViewDual> folderView;
    ComPtr<IDispatch> application;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(desktop->QueryInterface(IID_PPV_ARGS(services.put()))) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(browser.put()))) ||
        FAILED(browser->QueryActiveShellView(view.put())) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(background.put()))) ||
        FAILED(background->QueryInterface(IID_PPV_ARGS(folderView.put()))) ||
        FAILED(folderView->get_Application(application.put())) ||
        FAILED(application->QueryInterface(IID_PPV_ARGS(shell.put())))) {
        return false;
    }
    const Bstr file(link);
    VARIANT none{};
    none.vt = VT_EMPTY;
    VARIANT show{};
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return SUCCEEDED(shell->ShellExecute(file.get(), none, none, none, show));
}

} // namespace
#endif

bool QtDesktop::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    // The write is not answered: while another program holds the clipboard (Windows) it is
    // dropped with only a warning. What is there now tells; line ends may come back as CR LF.
    const auto plain = [](QString value) {
        return value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    return plain(clipboard->text(QClipboard::Clipboard)) == plain(text);
}

bool QtDesktop::openExternal(const QUrl& url) {
    // Web links only: another scheme could make the system start a program.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return false;
    }
#ifdef Q_OS_WIN
    // The elevated client never starts the browser itself: it would run as administrator. When
    // the desktop's shell cannot take the link, opening fails (the caller says so) rather than
    // falling back to an elevated browser.
    if (processIsElevated()) {
        return openThroughDesktopShell(url.toString(QUrl::FullyEncoded));
    }
#endif
    return QDesktopServices::openUrl(url);
}

} // namespace brannox::ui
