/*
 * Builds the core's Russian messages through inline functions that keep no state and can be called
 * in any order. Some return a fixed literal, others add values from the caller, such as a country
 * form, a duration or a reason. String values go in unchanged, so their grammatical case and
 * formatting are decided by the caller. Functions named as prefixes end in a blank, ready for the
 * text that follows. Different functions may return equal words, so a returned text does not
 * identify the function it came from.
 */
#pragma once

// Every text of the core that reaches the user: the screen's status lines, the values of the
// diagnostics, connection stages, snack messages and error messages. Logic never spells a user
// text itself, so the wording can be compared (or translated) here alone. Texts built around a
// value take it as an argument and produce exactly the text the caller used to assemble.

#include <QString>
#include <QStringList>

namespace brannox::texts {

// --- Status title and subtitle of the screen -----------------------------------------------

inline QString statusCheckingConnection() {
    return QStringLiteral("Проверка подключения");
}
inline QString statusPreparationUnfinished() {
    return QStringLiteral("Подготовка не завершена");
}
inline QString statusNoTunnelTraffic() {
    return QStringLiteral("Нет трафика через туннель");
}
inline QString vpnConnected() {
    return QStringLiteral("VPN подключён");
}
inline QString statusConnecting() {
    return QStringLiteral("Подключаем");
}
inline QString statusConnectionError() {
    return QStringLiteral("Ошибка подключения");
}
inline QString vpnDisconnected() {
    return QStringLiteral("VPN отключён");
}

inline QString subtitleCheckingProfile() {
    // The ellipsis is the single character U+2026, as in preparingConnection(), so a comparison
    // with three full stops would not match.
    return QStringLiteral("Проверяем профиль и VPN-компоненты…");
}
inline QString subtitlePressToRetryCheck() {
    return QStringLiteral("Нажмите кнопку, чтобы повторить проверку");
}
inline QString subtitleCheckingConnection() {
    return QStringLiteral("Проверяем соединение…");
}
inline QString connectionVerifiedFor(const QString& duration) {
    return QStringLiteral("Подключение проверено: ") + duration;
}
// Says that the connection works without saying that it was verified; connectionVerifiedFor() is
// the wording for a passed check.
inline QString connectionWorkingFor(const QString& duration) {
    return QStringLiteral("Подключение работает: ") + duration;
}
inline QString subtitlePressConnect() {
    return QStringLiteral("Нажмите Подключить");
}

// --- Progress text of a start ----------------------------------------------------------------

inline QString preparingConnection() {
    return QStringLiteral("Готовим подключение…");
}
inline QString connectionLostReconnecting() {
    return QStringLiteral("Соединение потеряно, переподключаемся…");
}
inline QString connectionFailed() {
    return QStringLiteral("Подключение не удалось");
}
// Neuter and impersonal, so it stands alone as a progress text; vpnConnected() and
// vpnStateConnected() use the masculine form that agrees with VPN.
inline QString connectedStage() {
    return QStringLiteral("Подключено");
}
// "Подключаемся к Германии…": the first attempt of a connection, with the dative form of a name.
inline QString connectingToNode(const QString& name) {
    // The name is not inflected here: germany() would give the ungrammatical "Подключаемся к
    // Германия…", while germanyDative() fits the preposition.
    return QStringLiteral("Подключаемся к ") + name + QStringLiteral("…");
}
// "Пробуем Германию…": the attempts after the first, with the accusative form of a name.
inline QString tryingNode(const QString& name) {
    // The verb takes a direct object, so polandAccusative() gives "Пробуем Польшу…". A dative form
    // would compile just as well, since both are plain strings.
    return QStringLiteral("Пробуем ") + name + QStringLiteral("…");
}

// --- Country names of nodes: the title, then the dative and accusative forms ----------------

inline QString germany() {
    // The three forms are spelled out because no suffix can simply be appended to the title:
    // Германия becomes Германии and Германию. A new country needs all three together.
    return QStringLiteral("Германия");
}
inline QString germanyDative() {
    return QStringLiteral("Германии");
}
inline QString germanyAccusative() {
    return QStringLiteral("Германию");
}
inline QString finland() {
    return QStringLiteral("Финляндия");
}
inline QString finlandDative() {
    return QStringLiteral("Финляндии");
}
inline QString finlandAccusative() {
    return QStringLiteral("Финляндию");
}
inline QString sweden() {
    return QStringLiteral("Швеция");
}
inline QString swedenDative() {
    return QStringLiteral("Швеции");
}
inline QString swedenAccusative() {
    return QStringLiteral("Швецию");
}
inline QString poland() {
    return QStringLiteral("Польша");
}
// Names in -ия take -ии in the dative (Швеция, Швеции), but this one takes -е, so the ending of a
// neighbouring country cannot be copied.
inline QString polandDative() {
    return QStringLiteral("Польше");
}
inline QString polandAccusative() {
    return QStringLiteral("Польшу");
}

// --- Server choice ----------------------------------------------------------------------------

inline QString autoServerTitle() {
    return QStringLiteral("Автоматически");
}
inline QString autoServerSubtitle() {
    return QStringLiteral("Лучший доступный сервер Brannox");
}

// --- Stages of the connection timings (diagnostics) -----------------------------------------

inline QString stagePressedConnect() {
    // Stage names carry no punctuation at the end, so stageTimingLine() can put its colon directly
    // after them.
    return QStringLiteral("нажали Подключить");
}
inline QString stageConnectionLost() {
    return QStringLiteral("соединение потеряно, переподключение");
}
inline QString stageFetchingConfig() {
    return QStringLiteral("получение VPN-конфигурации");
}
inline QString stageConfigReceived() {
    return QStringLiteral("VPN-конфигурация получена");
}
inline QString stageProbingServers() {
    return QStringLiteral("быстрая проверка доступности серверов");
}
inline QString stageServersOrdered() {
    return QStringLiteral("доступные серверы упорядочены");
}
inline QString stageFinalConnected() {
    return QStringLiteral("финальный статус подключено");
}
// Handshake and first traffic form one stage, so its time cannot be split between the two.
inline QString stageFirstTraffic() {
    return QStringLiteral("Reality handshake и первый HTTPS-трафик");
}
inline QString stagePreparingComponents() {
    return QStringLiteral("подготовка VPN-компонентов");
}
inline QString stageCheckingRights() {
    return QStringLiteral("проверка прав VPN");
}
inline QString stageCheckingRunningConnections() {
    return QStringLiteral("проверка запущенных подключений");
}
inline QString stageCleaningOldConnection() {
    return QStringLiteral("очистка старого подключения");
}
inline QString stageWritingConfig() {
    return QStringLiteral("запись конфигурации");
}
inline QString stageCheckingConfig() {
    return QStringLiteral("проверка конфигурации");
}
inline QString stageLaunching() {
    return QStringLiteral("запуск подключения");
}
inline QString stageWaitingForInterface() {
    return QStringLiteral("ожидание сетевого интерфейса");
}
// Tells of readiness for a check, not of working traffic; stageFirstTraffic() is the text for
// that.
inline QString stageTunReady() {
    return QStringLiteral("TUN, маршруты и DNS готовы к проверке");
}

// "999 мс" below one second, "12.3 с" from one second on.
inline QString durationMilliseconds(const QString& number) {
    // Only the blank and the unit are added. The caller picks the unit and formats the number, so
    // "250" gives "250 мс".
    return number + QStringLiteral(" мс");
}
inline QString durationSeconds(const QString& number) {
    // The number must already be in seconds: "1500" would read as 1500 seconds, not as 1.5.
    return number + QStringLiteral(" с");
}
// "<stage>: +<since previous> (всего <since start>)"
inline QString stageTimingLine(const QString& stage, const QString& sincePrevious,
                               const QString& sinceStart) {
    // For "запись конфигурации", "120 мс" and "1.5 с" the line is "запись конфигурации: +120 мс
    // (всего 1.5 с)". Both durations bring their own units, and swapping them would compile
    // unnoticed.
    return stage + QStringLiteral(": +") + sincePrevious + QStringLiteral(" (всего ") + sinceStart +
           QLatin1Char(')');
}

// --- Values of the diagnostics ---------------------------------------------------------------

// The last error when there is none; the diagnostics compare against it.
inline QString noError() {
    // The same word as no() and rightsAbsent(), so equality with it means "no error" only where
    // the compared value is known to be a last error. Take the value from this function: a copy
    // spelled elsewhere would stop comparing equal once the wording here changes.
    return QStringLiteral("нет");
}
inline QString genericConnectionError() {
    return QStringLiteral("ошибка подключения");
}

inline QString notCheckedNeuter() {
    return QStringLiteral("не проверено");
} // traffic, rights
inline QString notCheckedMasculine() {
    return QStringLiteral("не проверен");
} // IP, API
inline QString trafficCheckedAfterConnecting() {
    return QStringLiteral("будет проверено после подключения");
}
inline QString firstTrafficConfirmed() {
    return QStringLiteral("первый HTTPS-трафик через туннель подтверждён");
}
inline QString ipNotReceived() {
    return QStringLiteral("не получен");
}
inline QString yes() {
    return QStringLiteral("да");
}
inline QString no() {
    return QStringLiteral("нет");
}
// The five arguments share one type, so a swapped pair compiles and puts a result under the wrong
// label. With notCheckedMasculine() for the first two and yes() for the rest, the text is "до: не
// проверен; после: не проверен; Telegram: да; YouTube: да; российские сайты: да".
inline QString trafficSummary(const QString& before, const QString& after, const QString& telegram,
                              const QString& youtube, const QString& russianSites) {
    return QStringLiteral("до: ") + before + QStringLiteral("; после: ") + after +
           QStringLiteral("; Telegram: ") + telegram + QStringLiteral("; YouTube: ") + youtube +
           QStringLiteral("; российские сайты: ") + russianSites;
}

inline QString apiAvailable() {
    return QStringLiteral("доступен");
}
inline QString apiUnavailable() {
    return QStringLiteral("недоступен");
}

inline QString catalogCurrent() {
    return QStringLiteral("актуален");
}
inline QString catalogLocalCache() {
    return QStringLiteral("локальный кеш");
}
// Equal to apiUnavailable() character for character: comparing texts cannot tell them apart, but
// either can be reworded without touching the other.
inline QString catalogUnavailable() {
    return QStringLiteral("недоступен");
}
inline QString catalogNotLoaded() {
    return QStringLiteral("не загружен");
}

inline QString rightsPresent() {
    return QStringLiteral("есть");
}
inline QString rightsAbsent() {
    return QStringLiteral("нет");
}
// A third answer besides present and absent: a check that could not run says nothing about the
// rights, so it must not be shown as rightsAbsent().
inline QString rightsUncheckable() {
    return QStringLiteral("не удалось проверить");
}

// Feminine, agreeing with the noun in reportConfig(), which then reads "Конфигурация VPN:
// получена". The masculine texts for IP and catalog would not fit that label.
inline QString configReceived() {
    return QStringLiteral("получена");
}
inline QString configNotReceived() {
    return QStringLiteral("не получена");
}

// Feminine as well, to complete the version labels of reportAppVersion() and
// reportEngineVersion().
inline QString versionUnknown() {
    return QStringLiteral("не определена");
}
inline QString newVersion() {
    return QStringLiteral("новая версия");
}

inline QString noTimings() {
    return QStringLiteral("нет данных");
}

// The losses are reported even though no check has run. The count stands after a colon, so 1, 2
// and 5 need no different word forms.
inline QString tunnelWatchNotRun(int losses) {
    return QStringLiteral("не проводилась; потерь за сеанс: ") + QString::number(losses);
}
// The flag selects only the middle phrase; time and count are shown either way. With "14:05",
// false and 2 the text is "14:05 — трафика нет; потерь за сеанс: 2".
inline QString tunnelWatchChecked(const QString& time, bool passed, int losses) {
    return time + QStringLiteral(" — ") +
           (passed ? QStringLiteral("трафик идёт") : QStringLiteral("трафика нет")) +
           QStringLiteral("; потерь за сеанс: ") + QString::number(losses);
}

// The bare state, without the word VPN that the label of reportVpnStatus() already contains:
// together they read "Статус VPN: подключён".
inline QString vpnStateConnected() {
    return QStringLiteral("подключён");
}
inline QString vpnStateConnecting() {
    return QStringLiteral("подключается");
}
inline QString vpnStateDisconnected() {
    return QStringLiteral("отключён");
}

// --- The copyable diagnostics report, line by line --------------------------------------------

inline QString reportHeading() {
    return QStringLiteral("Brannox VPN Windows");
}
// The report lines contain no line break of their own, so the caller has to separate them. An
// empty value leaves the bare label.
inline QString reportDate(const QString& value) {
    return QStringLiteral("Дата: ") + value;
}
inline QString reportAppVersion(const QString& value) {
    return QStringLiteral("Версия приложения: ") + value;
}
inline QString reportApiStatus(const QString& value) {
    return QStringLiteral("Статус API: ") + value;
}
inline QString reportCatalog(const QString& status, qsizetype servers, bool fresh) {
    // Each arg() call fills the lowest-numbered marker left: "актуален", 5 and true give "Каталог
    // серверов: актуален (5, fresh)". The status goes in first, so it must not contain a marker
    // such as %1 itself, or a later call would fill that too. The flag is not derived from the
    // status; the caller keeps the two consistent.
    return QStringLiteral("Каталог серверов: %1 (%2, %3)")
        .arg(status)
        .arg(servers)
        .arg(fresh ? QStringLiteral("fresh") : QStringLiteral("fallback"));
}
inline QString reportConfig(const QString& value) {
    return QStringLiteral("Конфигурация VPN: ") + value;
}
inline QString reportRights(const QString& value) {
    return QStringLiteral("Права VPN: ") + value;
}
inline QString reportVpnStatus(const QString& value) {
    return QStringLiteral("Статус VPN: ") + value;
}
inline QString reportSelectedServer(const QString& value) {
    return QStringLiteral("Выбранный сервер: ") + value;
}
inline QString reportLastServer(const QString& value) {
    return QStringLiteral("Последний сервер: ") + value;
}
inline QString reportIpBefore(const QString& value) {
    return QStringLiteral("IP до VPN: ") + value;
}
inline QString reportIpAfter(const QString& value) {
    return QStringLiteral("IP после VPN: ") + value;
}
inline QString reportTrafficCheck(const QString& value) {
    return QStringLiteral("Проверка трафика: ") + value;
}
inline QString reportTunnelWatch(const QString& value) {
    return QStringLiteral("Проверка туннеля: ") + value;
}
inline QString reportLastError(const QString& value) {
    return QStringLiteral("Последняя ошибка: ") + value;
}
inline QString reportEngineVersion(const QString& value) {
    return QStringLiteral("Версия движка подключения: ") + value;
}
inline QString reportLogFolder(const QString& value) {
    return QStringLiteral("Локальные логи: ") + value;
}
// A heading without a value, and without the blank that ends the labels above; stageTimingLine()
// builds the text of one timing.
inline QString reportTimingsHeading() {
    return QStringLiteral("Тайминги подключения:");
}

// --- Snack messages ------------------------------------------------------------------------

inline QString componentsCheckUnfinished() {
    return QStringLiteral("Проверка VPN-компонентов ещё не завершена");
}
// No full stop is added, so the sentence ends however the reason ends. Short lower-case forms such
// as runAsAdministrator() read on naturally after the colon.
inline QString componentsPreparationFailed(const QString& reason) {
    return QStringLiteral("Не удалось подготовить VPN-компоненты: ") + reason;
}
// Passing genericConnectionError() as the reason would repeat the phrase: "Ошибка подключения:
// ошибка подключения".
inline QString connectionFailedWith(const QString& reason) {
    return QStringLiteral("Ошибка подключения: ") + reason;
}
// Promises exactly one retry, as firstAttemptRetryingOnce() does; a change in the number of
// retries has to change the wording too.
inline QString tunRetryingOnce() {
    return QStringLiteral("TUN не создался, повторяем локальный запуск один раз…");
}
inline QString firstAttemptRetryingOnce() {
    return QStringLiteral("Первая попытка не удалась, повторяем один раз…");
}
// Announces a move to another server, whereas the two retry texts above promise a repeat.
inline QString tryingNextServer() {
    return QStringLiteral("Подключение не запустилось, пробуем следующий сервер…");
}
inline QString disconnectFailedWith(const QString& reason) {
    return QStringLiteral("Не удалось отключить VPN: ") + reason;
}
inline QString connectionCancelled() {
    return QStringLiteral("Подключение отменено");
}
inline QString catalogUpdated() {
    return QStringLiteral("Каталог обновлён");
}
// For germany() and sweden() the text is "Каталог обновлён: Германия, Швеция". Joining an empty
// list gives an empty string and would leave nothing after the colon; catalogUpdated() is the form
// without titles.
inline QString catalogUpdatedWith(const QStringList& titles) {
    return QStringLiteral("Каталог обновлён: ") + titles.join(QStringLiteral(", "));
}
// True only when an earlier working list was kept; catalogTemporarilyUnavailable() makes no such
// promise.
inline QString catalogUpdateFailedKeptLast() {
    return QStringLiteral("Не удалось обновить каталог. Оставлен последний рабочий список.");
}
inline QString catalogTemporarilyUnavailable() {
    return QStringLiteral("Каталог серверов временно недоступен.");
}
inline QString diagnosticsUnlocked() {
    return QStringLiteral("Диагностика открыта");
}
inline QString reportCopied() {
    return QStringLiteral("Отчёт скопирован");
}
inline QString reserveLinkCopied() {
    return QStringLiteral("Резервная ссылка скопирована");
}
inline QString reserveConnectionFailedWith(const QString& reason) {
    return QStringLiteral("Не удалось получить резервное подключение: ") + reason;
}

// --- Update check results --------------------------------------------------------------------

inline QString updateAvailable(const QString& version) {
    return QStringLiteral("Доступна версия ") + version;
}
inline QString latestVersionInstalled() {
    return QStringLiteral("Установлена актуальная версия");
}
// Promises that the VPN goes on working, so a failed update check must not interrupt the
// connection.
inline QString updateCheckFailed() {
    return QStringLiteral("Не удалось проверить обновление. VPN продолжит работать");
}

// --- Short forms of the last error (classification of error texts) ---------------------------

inline QString anotherVpnRunning() {
    return QStringLiteral("другой VPN уже запущен");
}
// adminRightsRequired() opens with the same words but a capital letter, so a case-sensitive search
// for this form in that message finds nothing.
inline QString runAsAdministrator() {
    return QStringLiteral("запустите Brannox VPN от имени администратора");
}
inline QString localTunnelNotCreated() {
    return QStringLiteral("Windows не создала локальный туннель Brannox");
}
inline QString externalIpUnchanged() {
    return QStringLiteral("VPN не изменил внешний IP");
}
// telegramNotAnsweringThroughVpn() begins with exactly these words, so a substring search matches
// both messages while equality does not. The YouTube pair behaves the same way.
inline QString telegramNotAnswering() {
    return QStringLiteral("Telegram не отвечает");
}
inline QString youtubeNotAnswering() {
    return QStringLiteral("YouTube не отвечает");
}
inline QString russianSitesNotAnswering() {
    return QStringLiteral("российские сайты не отвечают");
}
inline QString vpnConfigUnavailable() {
    return QStringLiteral("VPN-конфигурация недоступна");
}
// Neither this text nor vpnDidNotStart() contains the other, so matching one does not cover both.
inline QString vpnClientNotStarted() {
    return QStringLiteral("VPN-клиент не запустился");
}

// --- Error messages ----------------------------------------------------------------------------

inline QString adminRightsRequired() {
    return QStringLiteral("Запустите Brannox VPN от имени администратора для системного TUN");
}
inline QString tunnelOwnedElsewhere() {
    // The compiler joins the adjacent literals into one; the blank ending the first keeps its last
    // word apart from the program name that opens the second.
    return QStringLiteral(
        "Подключением уже управляет другой запущенный Brannox VPN (в другом сеансе Windows или "
        "brannoxctl). Закройте его и повторите попытку.");
}
// The brackets, the full stop and the advice are fixed, so the name should come without
// punctuation. An empty name would leave "()".
inline QString foreignVpnActive(const QString& name) {
    return QStringLiteral("Другой VPN уже подключён (") + name +
           QStringLiteral("). Отключите его перед запуском Brannox VPN.");
}
inline QString privateFolderNotSecured() {
    return QStringLiteral("Не удалось защитить служебную папку Brannox VPN");
}

// The service and its subscription.
inline QString serviceUnavailable() {
    return QStringLiteral("Сервер Brannox недоступен");
}
inline QString serviceAnswerMalformed() {
    return QStringLiteral("Сервер Brannox вернул некорректный ответ");
}
inline QString unsupportedApiMethod() {
    return QStringLiteral("Неподдерживаемый метод API");
}
inline QString serviceTimedOut() {
    return QStringLiteral("Сервер Brannox не ответил вовремя");
}
inline QString noInternetConnection() {
    return QStringLiteral("Нет соединения с интернетом");
}
// Returned without the detail, unlike connectionFailedWith(): the caller appends it after the
// closing blank.
inline QString networkErrorPrefix() {
    return QStringLiteral("Ошибка сети: ");
}
inline QString catalogMalformed() {
    return QStringLiteral("Каталог серверов имеет неверный формат");
}
inline QString noAppToken() {
    return QStringLiteral("Сервер не вернул токен приложения");
}
inline QString vpnConfigNotIssued() {
    return QStringLiteral("VPN-конфиг пока не выдан");
}
// Names the subscription server, while serviceTimedOut() names the service itself, so the user can
// tell which request ran out of time.
inline QString subscriptionTimedOut() {
    return QStringLiteral("Сервер подписки не ответил вовремя");
}
inline QString subscriptionDownloadErrorPrefix() {
    return QStringLiteral("Ошибка загрузки подписки: ");
}
// The status is inserted in decimal: 503 gives "Сервер подписки вернул 503". The text is complete
// as returned, unlike subscriptionDownloadErrorPrefix().
inline QString subscriptionStatus(int status) {
    return QStringLiteral("Сервер подписки вернул %1").arg(status);
}
inline QString unsupportedVpnConfig() {
    return QStringLiteral("Сервер вернул неподдерживаемый VPN-конфиг");
}
inline QString noWindowsConfig() {
    return QStringLiteral("Сервер не вернул подходящую конфигурацию для Windows");
}
// The subscription may well contain servers, just none from the current public catalog;
// noServersAvailable() makes the broader statement.
inline QString noCatalogServersInSubscription() {
    return QStringLiteral("В подписке нет серверов из актуального публичного каталога");
}
// Holds only when two things are true at once: the catalog cannot be reached and no local cache
// exists yet.
inline QString catalogUnavailableWithoutCache() {
    return QStringLiteral("Каталог серверов недоступен и локальный кеш ещё не создан");
}
inline QString noServersAvailable() {
    return QStringLiteral("Сейчас нет доступных серверов Brannox");
}
inline QString selectedServerLeftCatalog() {
    return QStringLiteral("Выбранный сервер больше не входит в публичный каталог");
}
inline QString clipboardUnavailable() {
    return QStringLiteral("Буфер обмена недоступен");
}

// The connection itself.
inline QString vpnDidNotStart() {
    return QStringLiteral("VPN не запустился");
}
inline QString serverPassesNoTraffic() {
    return QStringLiteral("VPN-сервер запустился, но не передаёт трафик");
}
// Opens in lower case, unlike its neighbours, and so fits after a colon: connectionFailedWith()
// turns it into "Ошибка подключения: не удалось получить внешний IP".
inline QString externalIpNotReceived() {
    return QStringLiteral("не удалось получить внешний IP");
}
inline QString telegramNotAnsweringThroughVpn() {
    return QStringLiteral("Telegram не отвечает через VPN");
}
inline QString youtubeNotAnsweringThroughVpn() {
    return QStringLiteral("YouTube не отвечает через VPN");
}

// The local engine.
inline QString foreignSingBoxRunning() {
    return QStringLiteral("Другой sing-box уже запущен. Отключите другой VPN перед подключением.");
}
inline QString singBoxEndedBeforeConfirmation() {
    return QStringLiteral("sing-box завершился до подтверждения");
}
// Shares its opening words with singBoxEndedBeforeConfirmation() and both exit-code prefixes, so
// matching on those words alone does not tell the cases apart.
inline QString singBoxEndedWith(const QString& line) {
    return QStringLiteral("sing-box завершился: ") + line;
}
// Followed by the exit code and a closing parenthesis.
inline QString singBoxEndedAfterTunPrefix() {
    // With code 1 the caller completes it to "sing-box завершился после создания TUN (код 1)";
    // without that ending the bracket stays open.
    return QStringLiteral("sing-box завершился после создания TUN (код ");
}
// Needs the same ending as singBoxEndedAfterTunPrefix(), but tells of an exit right after launch.
inline QString singBoxEndedRightAfterStartPrefix() {
    return QStringLiteral("sing-box завершился сразу после запуска (код ");
}
inline QString tunCreationTimedOut() {
    return QStringLiteral("Windows не завершила создание TUN Brannox за безопасное время");
}
// Here the TUN exists and only the internal start is unfinished; tunCreationTimedOut() is for a
// TUN that was not completed in time.
inline QString serviceStartUnfinished() {
    return QStringLiteral("VPN-служба создала TUN, но не завершила внутренний запуск");
}
inline QString singBoxNotBundled() {
    return QStringLiteral("sing-box.exe не найден в сборке Brannox");
}
inline QString componentPreparationUnfinished() {
    return QStringLiteral("Подготовка локального VPN-компонента не завершилась");
}
// The output is appended without trimming, so a line break in it stays in the message.
inline QString componentNotReady(const QString& output) {
    return QStringLiteral("VPN-компонент не готов: ") + output;
}
// A negative code keeps its minus sign: -1 gives "VPN-компонент завершился с кодом -1".
inline QString componentExited(int code) {
    return QStringLiteral("VPN-компонент завершился с кодом %1").arg(code);
}
// Says that the check did not finish, which is not a verdict that the service is faulty.
inline QString serviceCheckUnfinished() {
    return QStringLiteral("Локальная проверка VPN-службы не завершилась");
}

} // namespace brannox::texts
