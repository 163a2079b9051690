/*
 * Makes the shared set of window hooks on first use.
 */
#include "download/DownloadShellSeam.h"

DownloadShellSeam& DownloadShellSeam::shared()
{
    static DownloadShellSeam seam;
    return seam;
}
