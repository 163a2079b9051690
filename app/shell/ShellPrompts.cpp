/*
 * Puts questions, folder choices and reveal requests to the user, each through a replaceable
 * function. Every request first looks at its slot: a function set there takes the whole request,
 * and an empty slot means the real dialog or file manager. A question is answered later through a
 * callback, while the folder choice is returned directly.
 */
#include "shell/ShellPrompts.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include "system/FileManagerReveal.h"

namespace {

// Function-local statics are built on first use, so a replacement can be set at any point of
// start-up.
ShellPrompts::Question& question()
{
    static ShellPrompts::Question q;
    return q;
}
ShellPrompts::FolderChooser& chooser()
{
    static ShellPrompts::FolderChooser c;
    return c;
}
ShellPrompts::Reveal& revealer()
{
    static ShellPrompts::Reveal r;
    return r;
}

} // namespace

void ShellPrompts::ask(QWidget* parent, const QString& message, const QString& informative,
                       const QStringList& buttons, std::function<void(int)> answer)
{
    if (question()) {
        question()(parent, message, informative, buttons, std::move(answer));
        return;
    }
    auto* box = new QMessageBox(parent ? parent->window() : nullptr);
    // The box deletes itself once closed, and the callback held by its connection goes with it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(message);
    box->setText(message);
    box->setInformativeText(informative);
    // Named by the application (the window manager draws the title).
    box->setWindowTitle(QGuiApplication::applicationDisplayName());
    QList<QAbstractButton*> added;
    // With several answers the last is the refusal that Escape gives; Return gives the first.
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // A lone button is never the refusal. With {"Delete", "Cancel"}, index 1 gets the reject
        // role and index 0 becomes the default.
        const bool refusal = buttons.size() > 1 && i == buttons.size() - 1;
        added.append(box->addButton(buttons[i], refusal ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    if (!added.isEmpty()) box->setDefaultButton(qobject_cast<QPushButton*>(added.first()));
    QObject::connect(box, &QMessageBox::finished, box, [box, added, answer = std::move(answer)](int) {
        // The index comes from `added`, which keeps the caller's order; the box may arrange its
        // buttons differently on screen.
        const qsizetype index = added.indexOf(box->clickedButton());
        if (answer) answer(static_cast<int>(index));
    });
    // open() does not wait, so ask() returns before the user has answered.
    box->open();
}

QString ShellPrompts::chooseFolder(QWidget* parent, const QString& start)
{
    if (chooser()) return chooser()(parent, start);
    // Unlike ask(), this holds the caller until the dialog closes.
    return QFileDialog::getExistingDirectory(parent, QString(), start, QFileDialog::ShowDirsOnly);
}

void ShellPrompts::reveal(const QString& path)
{
    if (revealer()) {
        revealer()(path);
        return;
    }
    FileManagerReveal::shared().showItem(path);
}

// Passing an empty function to any of these setters brings the real behaviour back.
void ShellPrompts::setQuestion(Question q) { question() = std::move(q); }
void ShellPrompts::setFolderChooser(FolderChooser c) { chooser() = std::move(c); }
void ShellPrompts::setReveal(Reveal r) { revealer() = std::move(r); }
