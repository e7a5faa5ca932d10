#include "vpn_config/split_routing_domains.h"

#include <algorithm>
#include <array>

namespace brannox::vpn_config {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t nationalZoneCount = 3;

// The suffix list: the national zones, then the Russian direct list, so that list is written once.
constexpr std::array<std::string_view, nationalZoneCount + 64> suffixesThenDirect{
    // National top-level zones (3)
    "ru"sv,
    "su"sv,
    "xn--p1ai"sv, // рф

    // State services, the state electronic signature and the tax service (7)
    "gosuslugi.ru"sv,
    "esia.gosuslugi.ru"sv,
    "gu-st.ru"sv,
    "goskey.ru"sv,
    "nalog.gov.ru"sv,
    "nalog.ru"sv,
    "lkfl2.nalog.ru"sv,

    // Banks (15)
    "sberbank.ru"sv,
    "sber.ru"sv,
    "online.sberbank.ru"sv,
    "tbank.ru"sv,
    "tinkoff.ru"sv,
    "vtb.ru"sv,
    "online.vtb.ru"sv,
    "alfabank.ru"sv,
    "gazprombank.ru"sv,
    "raiffeisen.ru"sv,
    "sovcombank.ru"sv,
    "open.ru"sv,
    "pochtabank.ru"sv,
    "psbank.ru"sv,
    "rshb.ru"sv,

    // Online marketplaces (4)
    "ozon.ru"sv,
    "wildberries.ru"sv,
    "megamarket.ru"sv,
    "lamoda.ru"sv,

    // Yandex: its two main names and eight service hosts (10)
    "yandex.ru"sv,
    "ya.ru"sv,
    "passport.yandex.ru"sv,
    "mail.yandex.ru"sv,
    "disk.yandex.ru"sv,
    "music.yandex.ru"sv,
    "market.yandex.ru"sv,
    "maps.yandex.ru"sv,
    "translate.yandex.ru"sv,
    "pay.yandex.ru"sv,

    // VK, one name in the com zone (3)
    "vk.ru"sv,
    "vk.com"sv,
    "vkontakte.ru"sv,

    // MAX, the national messenger, and its platform hosts (4)
    "max.ru"sv,
    "web.max.ru"sv,
    "dev.max.ru"sv,
    "platform-api.max.ru"sv,

    // Mail.ru mail services (4)
    "mail.ru"sv,
    "e.mail.ru"sv,
    "imap.mail.ru"sv,
    "smtp.mail.ru"sv,

    // Russian Post (1)
    "pochta.ru"sv,

    // Grocery delivery (2)
    "samokat.ru"sv,
    "vkusvill.ru"sv,

    // Railway and travel booking (2)
    "rzd.ru"sv,
    "tutu.ru"sv,

    // Classifieds, real estate and cars (4)
    "avito.ru"sv,
    "cian.ru"sv,
    "auto.ru"sv,
    "drom.ru"sv,

    // Chestny Znak, the product-marking system; честныйзнак.рф in its ASCII form (4)
    "chestnyznak.ru"sv,
    "crpt.ru"sv,
    "markirovka.crpt.ru"sv,
    "xn--80ajghhoc2aj1c8b.xn--p1ai"sv,

    // Moscow city services (1)
    "mos.ru"sv,

    // The Mir card system, YooMoney and YooKassa (3)
    "nspk.ru"sv,
    "yoomoney.ru"sv,
    "yookassa.ru"sv,
};

constexpr std::array<std::string_view, 61> forcedProxy{
    // YouTube with its video, image and API hosts (6)
    "youtube.com"sv,
    "youtu.be"sv,
    "googlevideo.com"sv,
    "ytimg.com"sv,
    "youtubei.googleapis.com"sv,
    "youtube.googleapis.com"sv,

    // Telegram with its short links, publishing, CDN and desktop client (7)
    "telegram.org"sv,
    "telegram.me"sv,
    "t.me"sv,
    "telegra.ph"sv,
    "telesco.pe"sv,
    "cdn-telegram.org"sv,
    "tdesktop.com"sv,

    // Instagram, Facebook and Messenger with their CDNs (6)
    "instagram.com"sv,
    "cdninstagram.com"sv,
    "facebook.com"sv,
    "fbcdn.net"sv,
    "facebook.net"sv,
    "messenger.com"sv,

    // X and Twitter with the link shortener and image host (4)
    "x.com"sv,
    "twitter.com"sv,
    "t.co"sv,
    "twimg.com"sv,

    // TikTok with its CDN and API names (4)
    "tiktok.com"sv,
    "tiktokcdn.com"sv,
    "tiktokcdn-us.com"sv,
    "tiktokv.com"sv,

    // Discord (4)
    "discord.com"sv,
    "discord.gg"sv,
    "discordapp.com"sv,
    "discordapp.net"sv,

    // Reddit (4)
    "reddit.com"sv,
    "redd.it"sv,
    "redditmedia.com"sv,
    "redditstatic.com"sv,

    // Twitch with its video hosts (4)
    "twitch.tv"sv,
    "ttvnw.net"sv,
    "jtvnw.net"sv,
    "twitchcdn.net"sv,

    // Netflix with its video, image and support hosts (5)
    "netflix.com"sv,
    "nflxvideo.net"sv,
    "nflximg.net"sv,
    "nflxext.com"sv,
    "nflxso.net"sv,

    // ChatGPT and OpenAI with their static and user-content hosts (5)
    "chatgpt.com"sv,
    "chat.openai.com"sv,
    "openai.com"sv,
    "oaistatic.com"sv,
    "oaiusercontent.com"sv,

    // Claude and Anthropic (2)
    "claude.ai"sv,
    "anthropic.com"sv,

    // Google's generative AI: Gemini, Bard, AI Studio, MakerSuite, the API host, the
    // developer site (6)
    "gemini.google.com"sv,
    "bard.google.com"sv,
    "aistudio.google.com"sv,
    "makersuite.google.com"sv,
    "generativelanguage.googleapis.com"sv,
    "ai.google.dev"sv,

    // GitHub with its content, assets and pages names (4)
    "github.com"sv,
    "githubusercontent.com"sv,
    "githubassets.com"sv,
    "github.io"sv,
};

// An entry left out of a list would silently become an empty name.
constexpr bool noEmptyName(std::span<const std::string_view> names) {
    return std::ranges::none_of(names, &std::string_view::empty);
}
static_assert(noEmptyName(suffixesThenDirect));
static_assert(noEmptyName(forcedProxy));

} // namespace

std::span<const std::string_view> russianDirectDomains() {
    return std::span(suffixesThenDirect).subspan(nationalZoneCount);
}

std::span<const std::string_view> russianDirectDomainSuffixes() {
    return suffixesThenDirect;
}

std::span<const std::string_view> forcedProxyDomains() {
    return forcedProxy;
}

} // namespace brannox::vpn_config
