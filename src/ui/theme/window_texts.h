/*
 * Supplies the window's wording as functions without parameters or state, so they can be called in
 * any order. QStringLiteral builds the characters at compile time, and inline lets many source
 * files include the header. The Russian literals need the compiler to read the source as UTF-8.
 * Texts are split by place of use, so the same wording may occur in several functions and has to
 * be changed in each.
 */
#pragma once

// Every text the window itself shows: the connect button, the header, the tray, dialog titles,
// row labels and buttons. The values inside those rows come from the core's texts
// (common/user_texts.h). Widgets never spell a text themselves, so the wording can be compared
// (or translated) here alone.

#include <QString>

namespace brannox::ui::texts {

// --- The program ------------------------------------------------------------------------------

inline QString programName() {
    // Other texts spell the name out themselves, among them headerTitle, sessionEndReason,
    // trayHiddenToTray and updateOfferTitle, so a rename here does not reach them.
    return QStringLiteral("Brannox VPN");
}
inline QString headerTitle() {
    // The capitals are part of the literal; nothing here converts case.
    return QStringLiteral("BRANNOX VPN");
}
inline QString headerTagline() {
    return QStringLiteral("приватное подключение");
}
inline QString singleInstanceUnavailable() {
    // Says that the channel used to find a running copy could not be opened, and advises a restart
    // or a message to support. Adjacent literals join without a separator, so each piece but the
    // last ends in a space.
    return QStringLiteral("Brannox VPN не может запуститься: не удалось открыть канал, по "
                          "которому он находит уже запущенную копию. Перезагрузите компьютер "
                          "или обратитесь в поддержку.");
}
// Shown by Windows while a session end waits for the exit path.
inline QString sessionEndReason() {
    // Worded in the present tense, because disconnecting and clearing the routes are still under
    // way while it is shown.
    return QStringLiteral("Brannox VPN отключает VPN и очищает маршруты…");
}

// --- The connect button -----------------------------------------------------------------------

inline QString disconnectButton() {
    // The captions of this button are typed in capitals, so a new one has to be as well to match.
    return QStringLiteral("ОТКЛЮЧИТЬ");
}
inline QString cancelButton() {
    return QStringLiteral("ОТМЕНИТЬ");
}
inline QString connectButton() {
    return QStringLiteral("ПОДКЛЮЧИТЬ");
}
inline QString retryCheckButton() {
    return QStringLiteral("ПОВТОРИТЬ ПРОВЕРКУ");
}
inline QString checkingButton() {
    // Ends in the single ellipsis character, as the other texts for work in progress do, not in
    // three dots.
    return QStringLiteral("ПРОВЕРКА…");
}

// --- The tray ---------------------------------------------------------------------------------

inline QString trayShowWindow() {
    return QStringLiteral("Показать окно");
}
inline QString trayExit() {
    return QStringLiteral("Выход");
}
inline QString trayVpnDropped() {
    // Says that the VPN went off, whereas trayConnectFailed says that connecting did not succeed;
    // keep the two distinguishable.
    return QStringLiteral("VPN отключился");
}
inline QString trayConnectFailed() {
    return QStringLiteral("Не удалось подключиться");
}
inline QString trayHiddenToTray() {
    // Says the program is still running in the notification area, so a hidden window is not
    // mistaken for an exit.
    return QStringLiteral("Brannox VPN работает в области уведомлений");
}

// --- Dialogs: shared buttons and labels -------------------------------------------------------

inline QString closeButton() {
    return QStringLiteral("Закрыть");
}
inline QString appVersionLabel() {
    return QStringLiteral("Версия приложения");
}

// --- The main screen --------------------------------------------------------------------------

inline QString serverTileLabel() {
    // The same word as diagnosticsServer; change both to keep the names alike.
    return QStringLiteral("Сервер");
}
inline QString supportButton() {
    return QStringLiteral("Поддержка");
}
inline QString settingsButton() {
    // Matches settingsTitle, so the button and the title read the same.
    return QStringLiteral("Настройки");
}
inline QString supportOpenFailed() {
    // Shares its opening words with websiteOpenFailed and updateOpenFailed; reword the three
    // together.
    return QStringLiteral("Не удалось открыть поддержку");
}

// --- Settings, the server selector and the reserve connection ----------------------------------

inline QString settingsTitle() {
    return QStringLiteral("Настройки");
}
inline QString refreshingSubtitle() {
    // Tile subtitles start in lower case, unlike the tile names, and so do the switch states and
    // link states below.
    return QStringLiteral("обновление…");
}
inline QString switchOn() {
    return QStringLiteral("включено");
}
inline QString switchOff() {
    return QStringLiteral("выключено");
}
inline QString refreshServersTile() {
    return QStringLiteral("Обновить серверы");
}
inline QString serverSelectorTitle() {
    return QStringLiteral("Выбор сервера");
}
inline QString autoReconnectTile() {
    return QStringLiteral("Переподключаться автоматически");
}
inline QString reserveConnectionTitle() {
    return QStringLiteral("Резервное подключение");
}
inline QString reserveLinkReady() {
    return QStringLiteral("ссылка готова");
}
inline QString reserveLinkGet() {
    // The lower-case twin of getReserveLinkButton, which words the same action as a button.
    return QStringLiteral("получить ссылку");
}
inline QString checkUpdateTile() {
    return QStringLiteral("Проверить обновление");
}
inline QString openSubtitle() {
    return QStringLiteral("открыть");
}
inline QString websiteTile() {
    return QStringLiteral("Сайт Brannox");
}
inline QString websiteOpenFailed() {
    return QStringLiteral("Не удалось открыть сайт Brannox");
}
inline QString diagnosticsTile() {
    return QStringLiteral("Диагностика");
}
inline QString reserveConnectionExplanation() {
    // Explains that the main connection works inside the program and the reserve link is only for
    // manual use or a support request.
    return QStringLiteral(
        "Основное подключение работает внутри Brannox VPN. Резервная ссылка нужна "
        "только для ручного варианта или обращения в поддержку.");
}
inline QString copyReserveLinkButton() {
    return QStringLiteral("Скопировать ссылку");
}
inline QString getReserveLinkButton() {
    return QStringLiteral("Получить ссылку");
}

// --- The diagnostics dialog -------------------------------------------------------------------

inline QString diagnosticsTitle() {
    // Identical to diagnosticsTile, so a change belongs in both.
    return QStringLiteral("Диагностика");
}
inline QString diagnosticsApi() {
    return QStringLiteral("API");
}
inline QString diagnosticsCatalog() {
    return QStringLiteral("Каталог серверов");
}
inline QString diagnosticsVpn() {
    return QStringLiteral("VPN");
}
inline QString diagnosticsConfig() {
    return QStringLiteral("Конфигурация VPN");
}
inline QString diagnosticsRights() {
    return QStringLiteral("Права VPN");
}
inline QString diagnosticsEngineVersion() {
    // Literally "connection version": the user-facing wording does not mention an engine.
    return QStringLiteral("Версия подключения");
}
inline QString diagnosticsServer() {
    return QStringLiteral("Сервер");
}
inline QString diagnosticsIpBefore() {
    // Forms a pair with diagnosticsIpAfter; parallel wording lets the two addresses be compared at
    // a glance.
    return QStringLiteral("IP до VPN");
}
inline QString diagnosticsIpAfter() {
    return QStringLiteral("IP после VPN");
}
inline QString diagnosticsTrafficCheck() {
    // Names the traffic check, while diagnosticsTunnelWatch names the tunnel check; the labels
    // differ in one word only.
    return QStringLiteral("Проверка трафика");
}
inline QString diagnosticsTunnelWatch() {
    return QStringLiteral("Проверка туннеля");
}
inline QString diagnosticsLastError() {
    return QStringLiteral("Последняя ошибка");
}
inline QString diagnosticsTimings() {
    return QStringLiteral("Тайминги подключения");
}
inline QString copyReportButton() {
    return QStringLiteral("Скопировать отчёт");
}

// --- The version dialog and the update offer --------------------------------------------------

inline QString updateOpenFailed() {
    return QStringLiteral("Не удалось открыть обновление");
}
inline QString currentVersionLabel() {
    return QStringLiteral("Текущая версия");
}
inline QString newVersionLabel() {
    return QStringLiteral("Новая версия");
}
inline QString checkResultLabel() {
    return QStringLiteral("Результат");
}
inline QString checkUpdateButton() {
    // Repeated in checkUpdateTile and quoted inside pressCheckUpdate.
    return QStringLiteral("Проверить обновление");
}
inline QString checkingUpdateButton() {
    // Shorter than checkingUpdate, which also names what is being checked.
    return QStringLiteral("Проверяем…");
}
inline QString downloadUpdateButton() {
    return QStringLiteral("Скачать обновление");
}
inline QString checkingUpdate() {
    return QStringLiteral("Проверяем обновление…");
}
inline QString pressCheckUpdate() {
    // Quotes the caption from checkUpdateButton by hand, so the instruction names a button that
    // does not exist if only one of them changes.
    return QStringLiteral("Нажмите «Проверить обновление»");
}
inline QString updateOfferTitle() {
    return QStringLiteral("Доступна новая версия Brannox VPN");
}
inline QString updateSizeLabel() {
    return QStringLiteral("Размер");
}
inline QString updateNotesLabel() {
    return QStringLiteral("Что изменилось");
}
inline QString updateChecksumLabel() {
    return QStringLiteral("Контрольная сумма");
}
inline QString remindLaterButton() {
    // The opposite choice to updateNowButton: "remind later" promises that the offer will return,
    // so it must not be worded as a refusal.
    return QStringLiteral("Напомнить позже");
}
inline QString updateNowButton() {
    return QStringLiteral("Обновить сейчас");
}

} // namespace brannox::ui::texts
