#pragma once
// The file a saved frame goes to, from the name chosen in the save dialog and its filter (1 Bitmap,
// 2 JPEG, 3 all files): a name without an extension gets the filter's, and the extension, whatever
// its case, decides the format.

#include <string>

struct save_target {
    std::string file_name;
    bool jpeg; // else a Windows bitmap file
};

save_target save_target_for(const std::string& chosen, int filter_index);
