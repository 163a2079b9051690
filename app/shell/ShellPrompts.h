#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class QWidget;

// The questions and pickers the conversion list and the Convert tab put to the user, and the file manager
// they reveal in; tests put scripted answers in their place. Main thread.
class ShellPrompts {
public:
    // An alert sheet on `parent`'s window; `answer` gets the index of the pressed button (-1: closed).
    using Question = std::function<void(QWidget* parent, const QString& message, const QString& informative,
                                        const QStringList& buttons, std::function<void(int)> answer)>;
    // A modal folder chooser opening at `start` (folder creation allowed, folders only); empty when cancelled.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;
    // Selects the path in the file manager.
    using Reveal = std::function<void(const QString& path)>;

    static void ask(QWidget* parent, const QString& message, const QString& informative, const QStringList& buttons,
                    std::function<void(int)> answer);
    static QString chooseFolder(QWidget* parent, const QString& start);
    static void reveal(const QString& path);

    static void setQuestion(Question q);
    static void setFolderChooser(FolderChooser c);
    static void setReveal(Reveal r);
};
