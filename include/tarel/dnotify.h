/* Directory notification: signals on changes in a watched directory. */
#ifndef _TAREL_DNOTIFY_H
#define _TAREL_DNOTIFY_H

#include <tarel/fs.h>

extern "C" {
/* Removes the request owner made on filp; called at every close. */
void dnotify_flush(struct file *filp, fl_owner_t id);
}

#endif
