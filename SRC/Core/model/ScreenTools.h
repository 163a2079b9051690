#pragma once

// Keeps the display awake while something plays: one inhibition at a time, process-wide. Main thread.
class ScreenTools {
public:
    // Takes the "Play Video" inhibition, releasing an earlier one first.
    static void preventSystemSleep();
    // Releases the held inhibition, if any.
    static void stopPreventSystemSleep();
    static bool isPreventingSleep();
};
