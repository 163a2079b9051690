#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

class ConfigEditorPort;
class VideoParams;
class VideoParamsManager;

// Which page of the settings pop-over a controller serves.
enum class ConfigPageKind { Video, Audio, Device };

// The rules of the Video, Audio and Device pages of the settings pop-over, without widgets: the group list
// (video formats and audio formats in their fixed page order, device group names in store order) with its
// fallbacks, the presets of the selected group (the store's very objects), the marked row, and choose,
// create, edit and remove through the page's preset editor. Every edit of the store is saved at once; an
// edit whose save fails is undone in memory (the page shows what is stored) and reported to the page.
// Held by its page widget in a shared_ptr (the editor's handlers hold it weakly, and a create-save after the
// page is gone still files and saves); main thread only.
class ConfigPageController : public std::enable_shared_from_this<ConfigPageController> {
public:
    using ParamsList = std::vector<std::shared_ptr<VideoParams>>;
    using SelectHandle = std::function<void(const std::shared_ptr<VideoParams>&)>;
    using EditingHandle = std::function<void(bool editing)>;

    static std::shared_ptr<ConfigPageController> make(ConfigPageKind kind, VideoParamsManager& store,
                                                      std::unique_ptr<ConfigEditorPort> editor);
    ~ConfigPageController();

    // The names in page order: a stable sort on the position in the fixed list, unlisted names last in
    // their own order.
    static QStringList sortedVideoFormats(const QStringList& formats);
    static QStringList sortedAudioFormats(const QStringList& formats);

    ConfigPageKind kind() const { return kind_; }

    // Called with the preset the user chooses (the Device page's close handler plays this role).
    void setSelectHandle(SelectHandle handle) { selectHandle_ = std::move(handle); }
    // Called with true when the page opens its editor and false when that editor goes away.
    void setEditingHandle(EditingHandle handle) { editingHandle_ = std::move(handle); }
    // Told after every reloadData, so the page rebuilds its rows.
    void setReloadHandler(std::function<void()> handler) { reloadHandler_ = std::move(handler); }
    // Told why, when a create, edit or remove could not be saved (the user is to be told).
    using SaveFailedHandle = std::function<void(const QString& reason)>;
    void setSaveFailedHandle(SaveFailedHandle handle) { saveFailedHandle_ = std::move(handle); }

    // Keeps the setting; its format picks the group shown (with the page's fallback) and its ID the marked row.
    void setVideoParams(std::shared_ptr<VideoParams> params);
    const std::shared_ptr<VideoParams>& videoParams() const { return videoParams_; }

    // Rebuilds the group names and the presets of the selected group from the store.
    void reloadData();
    // The rows of the group list; the selected group (empty when none).
    const QStringList& supportTypes() const { return supportTypes_; }
    const QString& selectType() const { return selectType_; }
    int selectedGroupRow() const { return static_cast<int>(supportTypes_.indexOf(selectType_)); }
    // The rows of the preset list: the store's objects.
    const ParamsList& presets() const { return presets_; }
    // Whether the preset's row shows the pop-over's setting (same ID), and whether it offers removal.
    bool isMarked(const VideoParams& preset) const;
    bool showsCloseBtn(const VideoParams& preset) const;
    // Create needs a group (the Device page may have none).
    bool canCreate() const;

    // The row actions.
    void selectGroup(const QString& name);
    void choose(const std::shared_ptr<VideoParams>& preset);
    void create();
    void edit(const std::shared_ptr<VideoParams>& preset);
    void remove(const std::shared_ptr<VideoParams>& preset);

    // Whether the editor this page opened is still open.
    bool isEditorOpen() const { return editorOpen_; }
    // Brings the open editor to the front without making it key.
    void showEditingWindow();
    // Closes the open editor and reports the end of editing (the page is being taken down).
    void removeSubViews();

private:
    ConfigPageController(ConfigPageKind kind, VideoParamsManager& store, std::unique_ptr<ConfigEditorPort> editor);

    QStringList groupNames() const;
    QString fallbackType() const;
    void openEditor(const std::shared_ptr<VideoParams>& preset, bool createMode);
    void editorClosed();
    void reportEditing(bool editing) const;
    // Files a created preset and saves the store; false when the save failed (the preset is taken out again).
    static bool fileCreated(ConfigPageKind kind, VideoParamsManager& store, const std::shared_ptr<VideoParams>& preset,
                            const QString& deviceGroup);
    void reportSaveFailed() const;

    ConfigPageKind kind_;
    VideoParamsManager& store_;
    std::unique_ptr<ConfigEditorPort> editor_;
    SelectHandle selectHandle_;
    EditingHandle editingHandle_;
    std::function<void()> reloadHandler_;
    SaveFailedHandle saveFailedHandle_;
    std::shared_ptr<VideoParams> videoParams_;
    QStringList supportTypes_;
    QString selectType_;
    ParamsList presets_;
    bool editorOpen_ = false;
};
