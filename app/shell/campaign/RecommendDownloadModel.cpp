/*
 * Turns a card type number into the texts, icon name and page address of one recommended app. The
 * type is an index into a fixed table; setType copies that row into the members, passing the texts
 * through the string table and reading the page from the campaign settings. The values are taken
 * at that moment, so a later change of language or setting shows only after another setType.
 */
#include "shell/campaign/RecommendDownloadModel.h"

#include "controls/services/LocalizedText.h"
#include "shell/campaign/CampaignSettings.h"

using app_detail::localizedString;

namespace {

struct Card {
    const char* iconName;
    const char* title;
    const char* desc;
    const char* tip;
    const char* urlKey;
    bool lookedUp; // the page is a key of the string table
    const char* productKey;
};

// The position in this table is the type number, so a row inserted or moved changes what existing
// types mean.
const Card kCards[] = {
    {"pic_logo_editor", "Quellix Editor",
     "As a professional but handy video editing tool, Quellix Editor simplified advanced features to make you create "
     "any videos with ease. Create now!",
     "Download on Mac App Store", CampaignSettings::kEditorStoreKey, true, "QuellixEditor"},
    {"pic_logo_screen", "Quellix Screen",
     "Super fast and easy-to-use screen and audio recorder, video editor, video converter and player software.",
     "Download on Mac App Store", CampaignSettings::kScreenStoreKey, true, "QuellixScreen"},
    {"pic_logo_player", "Quellix Player",
     "Quellix Player is the best free media player that plays video & audio files with all formats, like MP4, WMV etc.",
     "Download on Mac App Store", CampaignSettings::kPlayerStoreKey, true, "QuellixPlay"},
    {"pic_logo_convert_android", "Quellix Converter",
     "Quellix Converter is the best video converter to convert any video formats, such as MP4, MOV, AVI, MKV, TS, FLV, "
     "etc.",
     "Download on Google Play Store", CampaignSettings::kAndroidConverterKey, false, "QuellixConverter_Android"},
};

} // namespace

RecommendDownloadModel RecommendDownloadModel::modelWithType(quint64 type)
{
    return RecommendDownloadModel(type);
}

void RecommendDownloadModel::setType(quint64 type)
{
    type_ = type;
    // Everything is emptied first, so a type beyond the table, such as 4, keeps nothing of the
    // card held before.
    iconName_.clear();
    title_.clear();
    desc_.clear();
    tip_.clear();
    url_.clear();
    if (type >= std::size(kCards)) return;
    const Card& card = kCards[type];
    iconName_ = QString::fromLatin1(card.iconName);
    title_ = localizedString(card.title);
    desc_ = localizedString(card.desc);
    tip_ = localizedString(card.tip);
    const QString page = CampaignSettings::stringSetting(card.urlKey);
    // For types 0 to 2 the setting's value is itself a key and is looked up; type 3 uses it as it
    // stands. An empty setting is not looked up and leaves the address empty.
    url_ = card.lookedUp && !page.isEmpty() ? localizedString(page) : page;
}

QString RecommendDownloadModel::productKey() const
{
    // Reads the table by type_ alone, so it does not depend on the text members being filled.
    return type_ < std::size(kCards) ? QString::fromLatin1(kCards[type_].productKey) : QString(QLatin1String(""));
}
