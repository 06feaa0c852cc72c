/* Error sequences: one 32-bit word that records the last write-back error
 * of an object so that every opener learns of each new error once.
 *
 *   bits 0-11   the last error number (1..4095, stored positive)
 *   bit 12      "seen": someone has sampled the current error
 *   bits 13-31  a counter, bumped when a new error is recorded after the
 *               previous one was seen
 *
 * 0 means no error ever.  Each opener keeps its own "since" value. */
#ifndef _TAREL_ERRSEQ_H
#define _TAREL_ERRSEQ_H

#include <tarel/types.h>

typedef u32 errseq_t;

extern "C" {
errseq_t errseq_set(errseq_t *eseq, int err);
errseq_t errseq_sample(errseq_t *eseq);
int errseq_check(errseq_t *eseq, errseq_t since);
int errseq_check_and_advance(errseq_t *eseq, errseq_t *since);
}

#endif
