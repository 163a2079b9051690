#pragma once

// Opens the pages of the maker's editor app (its store page, its web page), both https settings
// (CampaignSettings); an unset or non-https setting opens nothing. Class operations; main thread.
class FTool {
public:
    FTool() = delete;
    // The main window's Edit Video button.
    static void openEditorApp();
    // Whether the editor app's store page is set (the button is disabled otherwise).
    static bool canOpenEditorApp();
    static void openEditorWebsite();
};
