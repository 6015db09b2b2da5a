# The profiler's help: the contents, the sample window, the dialogs and
# the help on help. helpc compiles it into pellor.ihp beside the profiler.
.contents Contents

.topic Contents 0 0 0 0
.keywords Table of contents
.header
\bOpen Kelmor Profiler Help\p
.body
The profiler shows where a program spent its time, from the samples
the sampler wrote while the program ran.

  <Sample window>     the samples from images down to instructions
  <Options>           bar graphs, sort order and gathering
  <Convert>           the samples into a DIF or comma-delimited file
  <Help on Help>      how to read this help

.topic "Sample window"
.header
\bThe sample window\p
.body
Each open sample file has a window. It shows one level at a time: the
images of the file, the modules of an image, the source files of a
module, the routines of a file, the source lines of a file and the
instructions of a module. Each row has a bar graph of its samples: the
relative bar against the level above, the absolute bar against all
samples of the file. The title rows show the way down to the level and
the shares of the current row.

  F3                  zoom in on the current row
  F4, Backspace       back out one level
  Enter, period       the row's actions
  double click        a row's actions; on a title row, back to its level

.topic Options
.header
\bOptions\p
.body
File/Options sets how the bars are drawn (stretched to the largest
value, absolute bars, relative bars), the order of the rows (by sample
count or by name) and whether small values are gathered into one row.
The cutoff of the gathering is a percentage from 0 to 10 of all samples.
Defaults sets a cutoff of 0.1 %.

.topic Convert
.header
\bConvert\p
.body
Convert writes the current module, the current image or all images as
rows of image, module, file, routine and sample count, in the DIF
format or delimited by commas.

.topic "Help on Help"
.header
\bHelp on Help\p
.body
Help/Contents shows the contents of this help, Help/On Help this page.
Up and Down move through a page; Enter or Escape closes it.
