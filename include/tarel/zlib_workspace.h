/* zlib's allocations served from a caller's work area (C and C++). */
#ifndef TAREL_ZLIB_WORKSPACE_H
#define TAREL_ZLIB_WORKSPACE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of a work area that serves one inflate stream of any window size:
 * the state and the largest window. */
unsigned long zlib_inflate_workspacesize(void);

/* Bytes of a work area that serves one deflate stream of window bits up
 * to 15 and memory level up to 8: the state, the window, the prev and head
 * tables and the pending buffer. */
unsigned long zlib_deflate_workspacesize(void);

/* Points strm's allocation callbacks at a work area of size bytes; call it
 * before every inflateInit2.  Z_MEM_ERROR when the area cannot hold even
 * its own bookkeeping; allocations beyond its end fail like any other. */
int zlib_workspace_attach(z_streamp strm, void *workspace, unsigned long size);

#ifdef __cplusplus
}
#endif

#endif
