#pragma once
// CD burning of the clips marked in the clip list, through the shell's CD burning object and its
// staging folder (private to this program).
//
// The clips are staged as the clip store keeps them, each video with its thumbnail (which carries the
// clip's record) under "thumbnail\", so that a disc reads back as a clip store. A clip counts as
// staged only when both its files were copied. The burn checks the disc against the staged copies;
// after it a clip counts as burned only while its staged copies are still, byte for byte, its files
// in the store, so a copy that went wrong or a file changed in the staging folder keeps the clip.
// After a complete, checked burn the staging folder is emptied and the operator is asked whether to
// delete the burned clips; only Yes deletes, and only the clips that are on the disc. A burn that
// fails or is cancelled leaves the staged copies where they are, until the next burn command.

#include "engine/core/string.h"
#include "engine/recording/cliplist.h"
#include "platform/win32/types.h"

#include <functional>

class TMenuItem;

// The staging folder's path, asked of the shell at every call (the shell makes the folder when it is
// missing); "" when the shell reports none. The text lives in one static buffer.
const char* cd_staging_path();

// Deletes every file and subfolder below folder; the folder itself stays. A symbolic link is deleted
// as a link, never followed. An empty folder text touches nothing. Failures of single deletions are
// left for the caller to see in what remains.
void delete_tree(const string_t& folder);

// Empties the staging folder. False, with nothing touched, when there is no staging folder, and false
// when something in it could not be deleted.
bool clear_staging();

// Copies one file into the staging folder (into its subfolder when one is named, made when missing)
// under the part of the path after its last separator, replacing a file of that name. False when
// there is no staging folder or the copy failed.
bool stage_file(const string_t& path, const char* subfolder = nullptr);

// True when the shell's CD burning object exists and can burn a disc.
bool has_cd_recorder();

// Burns the staging folder through the shell's object, its windows owned by owner; true only when
// the shell reports the disc complete and checked.
bool burn_staging(HWND owner);

// Enables and captions the clip menu's two CD items for the clip in row: both stay disabled without a
// recorder; the mark item reads "Отменить запись" on a marked clip and "Записать на CD" otherwise;
// the burn item is enabled while some clip is marked. The row holds a clip.
void prepare_cd_items(const cliplist_t& list, int row, TMenuItem* mark_item, TMenuItem* burn_item);

// The burn command: stages the marked clips (newest first), burns them, names in a warning the clips
// whose staged copies are not their files, and after a complete burn asks whether to delete the
// others; on Yes deletes each of them with delete_clip. Questions and warnings are
// message boxes owned by owner. True when clips were deleted, so that the list must be rebuilt. The
// clips to delete are taken before the burn, by name, so a list rebuilt meanwhile changes nothing.
bool burn_marked_clips(const cliplist_t& list, HWND owner,
                       const std::function<bool(const clipname_t&)>& delete_clip);
