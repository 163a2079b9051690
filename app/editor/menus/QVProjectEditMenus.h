#pragma once

#include <memory>

#include <QString>

#include "Core/editor/QVProjectEditManager.h"

class QMouseEvent;
class QWidget;
class QVCustomMenu;

// The timeline's right-click menus of the shared edit manager: the clip menu, the track row menu and the
// add-track menu, each a QVCustomMenu filled with the manager's items (titles translated for display) whose
// clicks go back to the manager's answers. The `build...` operations make the menu without showing it;
// `show...` build it and show it until it closes (the completions run before they return). Main thread.
class QVProjectEditMenus {
public:
    // The translated title of a menu text (the application's string table, the English text as fallback).
    static QString localizedTitle(const QString& english);

    // Nothing for a media clip whose file is missing.
    static std::shared_ptr<QVCustomMenu> buildSourceViewMenuWithSource(
        const std::shared_ptr<QVSource>& source, const QMouseEvent* event,
        const QVProjectEditManager::SourceMenuCompletion& completed);
    static void showSourceViewMenuWithSource(const std::shared_ptr<QVSource>& source, const QMouseEvent& event,
                                             QWidget* contentView,
                                             const QVProjectEditManager::SourceMenuCompletion& completed);

    static std::shared_ptr<QVCustomMenu> buildTrackCellMenuWithTrackItem(
        const std::shared_ptr<QVTrackItem>& track, const QMouseEvent* event, bool isTrackView,
        const QVSourceList& pasteSources, const QVProjectEditManager::TrackMenuCompletion& completed);
    static void showTrackCellMenuWithTrackItem(const std::shared_ptr<QVTrackItem>& track, const QMouseEvent& event,
                                               bool isTrackView, const QVSourceList& pasteSources,
                                               QWidget* contentView,
                                               const QVProjectEditManager::TrackMenuCompletion& completed);

    static std::shared_ptr<QVCustomMenu> buildTrackMenuWithTrackItem(
        const std::shared_ptr<QVTrackItem>& track, const QVProjectEditManager::TrackMenuCompletion& completed);
    // Beside the sender: its frame in the window, moved right by its width.
    static void showTrackMenuWithTrackItem(const std::shared_ptr<QVTrackItem>& track, QWidget* sender,
                                           QWidget* contentView,
                                           const QVProjectEditManager::TrackMenuCompletion& completed);
};
