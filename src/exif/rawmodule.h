#pragma once
// The border between the program and the RAW reader's module (bildfuchs-rawmeta.so, which links
// libexiv2 and libheif): one C entry point returning a table of C functions. Only C types cross
// it, and nothing thrown inside ever leaves it. The program loads the module on its first RAW
// file.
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
    uint32_t exif; // 1 when the file holds EXIF data, 0 when date and size came from elsewhere
};

// A picture's embedded preview as the module hands it over: either the preview's own encoded
// bytes (a JPEG, sometimes a TIFF; format BF_PREVIEW_ENCODED) or decoded pixels (BF_PREVIEW_RGB:
// height rows of width * 3 bytes, stride bytes apart). Owned by the module until freePreview.
#define BF_PREVIEW_ENCODED 0u
#define BF_PREVIEW_RGB 1u
// Larger previews are not handed over.
#define BF_PREVIEW_MAX_BYTES (64u << 20)

struct bf_raw_preview {
    unsigned char* bytes;
    size_t size;
    uint32_t format;
    uint32_t width; // of the preview, 0 when not known (encoded bytes)
    uint32_t height;
    uint32_t stride;
    // The EXIF orientation (1..8) the preview is to be turned by; 0 when it is upright.
    uint32_t orientation;
};

struct bf_rawmeta_table {
    uint32_t version;   // BF_RAWMETA_VERSION
    uint32_t tableSize; // sizeof(struct bf_rawmeta_table) of the module
    // As rawmeta::readPicture: 1 with out filled, 0 with out untouched.
    int (*readPicture)(const char* hostPath, struct bf_raw_picture* out);
    // Added within version 1; present when tableSize reaches them.
    // The smallest embedded preview whose longer side is at least minEdge, else the largest
    // (minEdge 0: the largest). 1 with out filled (free it with freePreview), 0 with out zeroed.
    int (*readPreview)(const char* hostPath, uint32_t minEdge, struct bf_raw_preview* out);
    void (*freePreview)(struct bf_raw_preview* preview);
};

// The module's entry point (named BF_RAWMETA_ENTRY); never null.
typedef const struct bf_rawmeta_table* (*bf_rawmeta_entry_fn)(void);
const struct bf_rawmeta_table* bf_rawmeta_entry(void);

#ifdef __cplusplus
}
#endif
