#pragma once
// The border between the program and the RAW reader's module (bildfuchs-rawmeta.so, which links
// libexiv2): one C entry point returning a table of C functions. Only C types cross it, and
// nothing thrown inside ever leaves it. The program loads the module on its first RAW file.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BF_RAWMETA_MODULE_FILE "bildfuchs-rawmeta.so"
#define BF_RAWMETA_ENTRY "bf_rawmeta_entry"
#define BF_RAWMETA_VERSION 1u

struct bf_raw_picture {
    // EXIF DateTimeOriginal as stored, NUL-terminated; a longer one keeps its first
    // sizeof date - 1 bytes (the value is 19 characters); empty when absent.
    char date[64];
    uint32_t width; // as rawmeta::Picture
    uint32_t height;
};

struct bf_rawmeta_table {
    uint32_t version;   // BF_RAWMETA_VERSION
    uint32_t tableSize; // sizeof(struct bf_rawmeta_table) of the module
    // As rawmeta::readPicture: 1 with out filled, 0 with out untouched.
    int (*readPicture)(const char* hostPath, struct bf_raw_picture* out);
};

// The module's entry point (named BF_RAWMETA_ENTRY); never null.
typedef const struct bf_rawmeta_table* (*bf_rawmeta_entry_fn)(void);
const struct bf_rawmeta_table* bf_rawmeta_entry(void);

#ifdef __cplusplus
}
#endif
