#pragma once
// The program's command line, as the runtime hands it to the windows.

#include <string>
#include <vector>

// The number of parameters after the program's name.
int ParamCount();
// Parameter i: 0 is the program's name; out of range gives the empty text.
std::string ParamStr(int i);

namespace vcl {

// The command line of the process (argv), read from the system unless set_command_line replaced it.
// Tests set their own; an empty list puts the process's own back.
void set_command_line(std::vector<std::string> arguments);

} // namespace vcl
