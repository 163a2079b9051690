/*
 * Picks the shared adapter of a program; every value other than YoutubeDL gets the annie one.
 */
#include "download/DownloaderProgram.h"

namespace download_detail {
const DownloaderProgram& youtubeDLProgram();
const DownloaderProgram& annieProgram();
} // namespace download_detail

const DownloaderProgram& DownloaderProgram::forProgram(Program program)
{
    return program == Program::YoutubeDL ? download_detail::youtubeDLProgram() : download_detail::annieProgram();
}
