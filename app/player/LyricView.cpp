#include "player/LyricView.h"

LyricView::LyricView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
