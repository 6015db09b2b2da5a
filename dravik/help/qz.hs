# The debugger's help: a topic for each command of the command language and
# each window, the contents and the help on help. helpc compiles it into
# qz.ihp beside the debugger.
.contents Contents

.topic Contents 0 0 0 0
.keywords Table of contents
.header
\bKelmor debugger help\p
.body
Choose a topic with Tab and Enter, or press S to search every topic.

\bCommands\p
  <Accelerate>   <Break>        <Call>         <CAPture>      <Display>
  <DO>           <ERror>        <Examine>      <Flip>         <Go>
  <Help|Help command>         <HOok>         <IF>           <INvoke>       <Log>
  <NEW>          <PAint>        <FOnt>         <Print>        <Quit>
  <Register>     <REMark>       <Set>          <SHow>         <SYstem>
  <THread>       <Trace>        <View>         <While>        <WIndow>
  <COnfigfile>   <STackpos>     <Undo>         <SKip>         <RECord>
  <ASsign>       <MOdify>

\bWindows\p
  <Assembly window>          <Break Points window>      <Calls window>
  <Watches window>           <File window>              <FPU Registers window>
  <Functions window>         <File Variables window>    <Locals window>
  <Log window>               <Memory window>            <Modules window>
  <Registers window>         <Source window>            <Stack window>
  <Threads window>           <I/O Ports window>         <Globals window>
  <Variable window>          <Binary window>            <Images window>
  <Global Functions window>  <Accelerator window>       <Text File window>
  <Replay window>            <MMX window>               <XMM window>
  <Search Results window>    <All windows>              <Current window>

\bAlso\p
  <Command language>   <Abbreviations>   <How to use help|HELP>

.topic HELP
.keywords Using help, Help on help
A help page shows one topic. Links stand between angle brackets; the
current link is highlighted.
  Tab, Shift-Tab, Left, Right   select the next or the previous link
  Up, Down                      select a link on another row, or scroll
  Enter, +                      follow the current link
  PgUp, PgDn                    scroll by a page
  B, -, F4                      Back to the topic shown before
  S, Alt-S                      Search: type the start of a topic name
  F1                            this topic
  Esc                           leave help
The mouse follows a link with a click and scrolls with the scroll bar.
Back to the <Contents>.

.topic "Command language"
Every action of the debugger is a command line: typed at the command
prompt, read from a command file, bound to a key, run by a hook or replayed.
A command starts with its command word; see <Abbreviations>.
A line may also start with one character that stands for a command:
  <<     <INvoke> a command file      >     <Log> to a file
  *     <REMark>: a comment            /     <DO>: evaluate an expression
  !     <SYstem>: run a host command   ?     <Print> an expression
  ~     <THread>                       ;     nothing at all
Command lists are commands between braces, as <IF> and <While> take them.
With the set option Implicit on, a word that is no command runs the command
file of that name.

.topic Abbreviations
The capital letters of a command word are the shortest form it accepts,
and case does not matter: g, GO and go all run <Go>; E runs <Examine>, and
<ERror> needs at least ER. D runs <Display>, DO runs <DO>.

.topic Accelerate
Binds a key to a command or a menu item, in every window or in the windows
of one class. The bindings are listed in the <Accelerator window> and saved
with the configuration.

.topic Break
Sets, changes, lists and clears break points and watch points. A break
point stops the program when it reaches an address; a watch point when a
location changes. Either can carry a condition and a command list to run
when it is hit. See the <Break Points window>.

.topic Call
Calls a routine of the program with arguments, as the program itself would,
and shows what it returned.

.topic CAPture
Runs a command list and captures what it prints into a window of its own.

.topic Display
Opens, places and sizes windows, by their window name: see the <Contents>
for the windows.

.topic DO
.keywords /
  DO expression
Evaluates the expression for its effect (an assignment, a call) and throws
the value away. A line that begins with a slash does the same.

.topic ERror
  ERror text
Reports the text as an error: the command in progress is abandoned, and so
is the command file that ran it.

.topic Examine
  Examine[/option] [address] [, [follow] [, count]]
Opens a memory view at the address (the current data address by default).
Examine/Assembly opens the <Assembly window> and Examine/Source the
<Source window> at the address; a machine type name after the slash shows
memory as that type, or I/O ports for a port type.

.topic Flip
  Flip [ON | OFf | wait]
ON and OFf switch screen flipping while the program runs. Anything else
shows the program's screen until a key is pressed.

.topic Go
Runs the program: to an address, from an address, or until an address is
reached, stopping at break points on the way. See also <Trace> and <SKip>.

.topic "Help command"
Shows this help, starting with the <Contents>.

.topic HOok
Attaches a command list to an event of the debugger (a program stop, a
library load and others), so that it runs every time the event happens.

.topic IF
  IF expr {list} [ELSEIF expr {list}]... [ELSE {list}]
Runs the list of the first condition that is not zero, else the ELSE list.
Conditions after the chosen one are not evaluated.

.topic INvoke
.keywords <
  INvoke file [arguments]
Runs the commands of a command file (default extension dbg). A line that
begins with << does the same.

.topic Log
.keywords >
Writes what the debugger shows into a log file as well; see the
<Log window>. A line that begins with > does the same.

.topic NEW
Loads a program again, or a new one, to debug from its start.

.topic PAint
Sets the colours of a window class or of the whole screen.

.topic FOnt
Sets the font of a window class (in the windowed debugger).

.topic Print
.keywords ?
  Print[/format] expression [, expression]...
Evaluates expressions and prints their values. A value that cannot be read
is refused, not guessed. A line that begins with ? does the same.

.topic Quit
Ends the debugger and the program being debugged.

.topic Register
  Register n
Moves n steps forward in the execution history, after <Undo> went back.
The registers are shown in the <Registers window>.

.topic REMark
.keywords *
A comment: the rest of the line is ignored. A line that begins with * is a
comment too.

.topic Set
Sets an option of the debugger: the radix, the search rules, the source
path, the tab width, the language, the types shown, the assembly and
register display and more. <SHow> lists them as commands.

.topic SHow
Shows settings (options, display, paint, fonts, hooks, calls, types) as the
commands that would make them, the form the configuration file keeps.

.topic SYstem
.keywords !
Runs a command of the host system. A line that begins with ! does the same.

.topic THread
.keywords ~
Lists the program's threads, makes one current, freezes or thaws one. See
the <Threads window>. A line that begins with ~ does the same.

.topic Trace
Steps the program: into calls, over calls, or to the next line, at the
source, assembly or mixed level. See also <Go>.

.topic View
Shows a file in a window of its own, as source text or as memory (the
<File window>, the <Binary window> and the <Text File window>).

.topic While
  While expr {list}
Runs the list as long as the condition is not zero.

.topic WIndow
Acts on windows by their window name: opens, closes, minimises, restores or
makes one current. <All windows> and <Current window> name the groups.

.topic COnfigfile
Writes the current setup (options, windows, colours, key bindings) into the
configuration file, so that the next start looks the same.

.topic STackpos
  STackpos n
Shows the program as it is in the routine n levels up the call stack (0 is
the innermost routine): the source, locals and registers follow. See the
<Calls window>.

.topic Undo
  Undo n
Moves n steps back in the execution history: registers, memory and
variables as they were. <Register> moves forward again.

.topic SKip
Moves the instruction pointer to an address without running the code in
between.

.topic RECord
Records the commands of a session, so that the <Replay window> can run
them again up to any point.

.topic ASsign
  ASsign expression
Evaluates an assignment as a step of the execution history, so that <Undo>
can take it back.

.topic MOdify
  MOdify[/type] address [, value]...
Writes values of the machine type (the default data type without one) at
the address and after it; for a port type, into I/O ports. Two commas in a
row skip an item. <Undo> takes the change back.

.topic "Assembly window"
.keywords ASsembly
The program's instructions around the current position, with break points
and the execution point in the margin. See <Examine> and <Trace>.

.topic "Break Points window"
Every break point and watch point, enabled or not, with its condition and
hit count. See <Break>.

.topic "Calls window"
.keywords Calls
The call stack, innermost routine first. Choosing a routine shows the
program at that level; see <STackpos>.

.topic "Watches window"
.keywords Watch
Expressions whose values are shown after every stop.

.topic "File window"
.keywords FIle
The source text of a file chosen by name; see <View>.

.topic "FPU Registers window"
.keywords FPu
The floating-point registers, status and control words.

.topic "Functions window"
.keywords FUnctions
The routines of one module.

.topic "File Variables window"
.keywords FILEScope
The variables of the current source file.

.topic "Locals window"
.keywords LOCals
The variables of the current routine, as its frame holds them.

.topic "Log window"
What the debugger has reported, latest last; see <Log>.

.topic "Memory window"
.keywords MEmory
Memory at an address, shown as a machine type; see <Examine> and <MOdify>.

.topic "Modules window"
.keywords MOdules
The program's modules, with those that have debugging information marked.

.topic "Registers window"
The processor's registers; the ones that changed in the last step are
highlighted.

.topic "Source window"
.keywords SOurce
The source of the current module, with break points and the execution
point in the margin.

.topic "Stack window"
.keywords STack
The stack memory at the stack pointer.

.topic "Threads window"
The threads of the program and their states; see <THread>.

.topic "I/O Ports window"
.keywords IO
Input and output ports, read and written as machine types.

.topic "Globals window"
.keywords Globals
The global variables of the program.

.topic "Variable window"
.keywords Variable
One expression inspected on its own, its members and elements opened as
far as wanted.

.topic "Binary window"
.keywords BInary
A file shown as memory; see <View>.

.topic "Images window"
.keywords IMage
The executable and the libraries loaded into the program.

.topic "Global Functions window"
.keywords GLobalfunctions
The routines of the whole program.

.topic "Accelerator window"
.keywords ACcelerator
The key bindings; see <Accelerate>.

.topic "Text File window"
.keywords TMPFile
A text file shown as it is.

.topic "Replay window"
.keywords REPlay
The recorded commands; running them again up to a chosen one replays the
session to that point. See <RECord>.

.topic "MMX window"
.keywords MMX
The MMX registers.

.topic "XMM window"
.keywords XMM
The XMM registers.

.topic "Search Results window"
.keywords SEarch
What a search found, one line per match.

.topic "All windows"
.keywords ALl
The window name ALl stands for every window in the commands that take a
window name (<WIndow>, <Display>, <PAint>).

.topic "Current window"
.keywords CUrrent
The window name CUrrent stands for the active window in the commands that
take a window name.
