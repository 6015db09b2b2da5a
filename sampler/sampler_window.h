// The sampler's main window: the Help menu with Options and About, and the
// Messages list that shows the sampler's messages while the program runs.
// Chosen with -Window; the terminal form needs no display.
#pragma once

// The run goes on a thread of its own (it must not touch the window); its
// messages reach the list on the window's drain timer. The run answers its
// exit code and whether it finished a sample file. The window closes by
// itself once the file is finished; otherwise (an error, the usage text) it
// stays, showing why, until the user closes it or the sampler is asked to
// end. Answers the run's exit code, or 1 when no display answers.
using SamplerRun = int (*)(void *context, bool *file_finished);
int SamplerWindowRun(SamplerRun run, void *context);
