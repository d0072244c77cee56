// The one table of formats: every reader entry, and the formats this system knows by name,
// extension or content without reading them, in the registry's fixed order. Adding a reader
// means adding its folder with its entry, and its line here.
#pragma once

#include <vector>

#include "io/file_types.h"
#include "io/registry.h"

struct TQVReaderEntry;
struct TQVPreviewTraits;

// Every reader entry, in registry order.
const std::vector<const TQVReaderEntry*>& QVReaderEntries();
// The entry that reads fileType; nullptr when this system reads no such files.
const TQVReaderEntry* QVReaderEntryOf(TIOFileType fileType);

// How the open dialog previews a type's files: its reader entry's traits, those of the
// formats read only through plug-ins (videos, multi-page formats, camera raw), or none.
const TQVPreviewTraits& QVPreviewTraitsOf(TIOFileType fileType);

// The registry's rows as the table gives them, in its order (io/registry.cpp fills the
// registry from them).
std::vector<TQVFileFormatInfo> QVFormatTableRows();
// The table's row of one type (a row of type 0 when the table has none).
TQVFileFormatInfo QVFormatTableRow(TIOFileType fileType);
