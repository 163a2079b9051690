#include "tasks/TaskWatermarkModel.h"

void TaskWatermarkModel::reset()
{
    *this = TaskWatermarkModel();
    imageFilePath = QString(QLatin1String(""));
    textWatermarkString = QString(QLatin1String(""));
}
