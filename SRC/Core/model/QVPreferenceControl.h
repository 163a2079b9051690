#pragma once

#include <QtGlobal>

// One editor preference. A plain value owned by the editor; main thread.
class QVPreferenceControl {
public:
    qint32 editorUIStyle() const { return editorUIStyle_; }
    void setEditorUIStyle(qint32 style) { editorUIStyle_ = style; }

private:
    qint32 editorUIStyle_ = 0;
};
