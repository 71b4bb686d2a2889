/* Quillet: levelled log lines to a rotating file, the console and the event log.
 *
 * The six entry points have C linkage and undecorated names. They return
 * nothing and never report a failure to the caller. */
#ifndef QUILLET_QUILLET_H
#define QUILLET_QUILLET_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QUILLET_BUILDING)
#    define QUILLET_EXPORT __declspec(dllexport)
#  else
#    define QUILLET_EXPORT __declspec(dllimport)
#  endif
#else
#  define QUILLET_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Destination bits of LoggerConfiguration.destinations; other bits are ignored. */
#define QUILLET_TO_CONSOLE 1u
#define QUILLET_TO_FILE 2u
#define QUILLET_TO_EVENT_LOG 4u

/* Binary record passed to CONFIGURE by separately built modules. Offsets:
 * 0 destinations, 4 minimumLevel, 8 logFilePath, 264 timeFormat,
 * 520 maxFileSize, 524 numberOfBackups, 528 rotate, 529 eventSourceName.
 * Texts are NUL-terminated 8-bit text in the process's ANSI code page and are
 * read up to their terminator, at most up to the end of their array. */
typedef struct LoggerConfiguration {
    uint8_t destinations;       /* bit set: 1 console, 2 file, 4 event log */
    int32_t minimumLevel;       /* 0 TRACE ... 4 FAIL; lower levels are dropped */
    char logFilePath[256];
    char timeFormat[256];       /* strftime notation */
    int32_t maxFileSize;        /* bytes; a larger file is rotated before the next line */
    int32_t numberOfBackups;
    uint8_t rotate;             /* 0 off, anything else on */
    char eventSourceName[256];
} LoggerConfiguration;

/* Replaces the whole configuration (texts are copied; the record may be
 * released afterwards). A null pointer changes nothing. */
QUILLET_EXPORT void CONFIGURE(const LoggerConfiguration* configuration);

/* Log one NUL-terminated message at level 0 to 4; a null pointer logs an
 * empty message. */
QUILLET_EXPORT void TRACE(const char* message);
QUILLET_EXPORT void DEBUG(const char* message);
QUILLET_EXPORT void INFO(const char* message);
QUILLET_EXPORT void WARN(const char* message);
QUILLET_EXPORT void FAIL(const char* message);

#ifdef __cplusplus
}
#endif

#endif
