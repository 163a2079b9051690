#pragma once

#include <QString>
#include <QStringList>

// One campaign as its pop-up shows it; every text is empty until set. Texts shown are keys of the string table.
// A plain value; main thread.
struct ActivityModel {
    QString activityIndentify; // campaign identifier; the user-defaults key of its once-mark
    QString startDateString;   // "yyyy-MM-dd HH:mm:ss"
    QString endDateString;
    QString linkURL; // looked up in the string table first
    QString imageName;
    QString imageURL;
    QString titleString;
    QString subTitleString;
    QStringList specialSubTitle; // phrases of the description shown in bold
    QString dateInfoString;
    QString clickBtnString;
    QString clickBtnImageName;
};
