/*
 * Empties the three planes of a frame on request.
 */
#include "decode/QVYUVFrame.h"

void QVYUVFrame::manualRelease()
{
    luma_.clear();
    chromaB_.clear();
    chromaR_.clear();
}
