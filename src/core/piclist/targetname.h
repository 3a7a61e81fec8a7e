#pragma once
// Target names: date drawer, "/" and the camera name with a new prefix and a shifted number.
#include <cstddef>

// The longest file name a file system stores, in bytes.
constexpr size_t FILE_NAME_MAX = 255;

// Room for the longest name the transfer can be given: a 10-character date drawer, "/" and
// a file name of up to FILE_NAME_MAX bytes.
constexpr size_t TARGET_NAME_SIZE = 10 + 1 + FILE_NAME_MAX + 1;

// Writes the target name of the camera file name into out (size bytes, at most
// TARGET_NAME_SIZE are used): the date drawer, "/" and the new file name. Only the last
// component of name counts ("101CANON/IMG_0001.JPG" is stored as a file of the date drawer).
// prefix: "" or up to three characters that replace the camera's; offset is added to the
// picture number.
//
// A name of 8 characters, a dot and 3 more ("IMG_1234.JPG") is read by its fields: the
// prefix and "_" replace characters 0 to 3, the shifted number (four characters, "%04ld"
// of the sum cut to four) replaces 4 to 7, the extension stays. So does a name of the same
// kind with a longer or shorter extension ("IMG_1234.JPEG": four letters or "_", four
// digits, a dot): it keeps its whole extension. Every other name keeps its whole stem and
// extension and is never renumbered (a phone's long name keeps its digits); a prefix
// replaces the camera's: the part before the first "_" among the first 8 characters
// ("PXL_20261231_101010123.jpg" gives "SKI_20261231_101010123.jpg"), else the letters
// (at most four) before the first digit ("C0001.MP4" gives "ABC_0001.MP4"); a name that
// begins with a digit or has no such prefix gets the prefix and "_" put in front
// ("20261231_120000.jpg" gives "SKI_20261231_120000.jpg"). No part of a UTF-8 character is
// ever split off.
//
// Without prefix and offset the name stays as it is. A result that does not fit into out,
// or a new file name longer than FILE_NAME_MAX bytes, leaves out empty: never a cut name.
void makeTargetName(char* out, size_t size, const char* prefix, long offset, const char* datedrawer,
                    const char* name);
