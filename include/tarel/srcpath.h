/* Source-file names as the reports print them: from the top of the tree
 * ("lib/bug.cc").  The build maps the tree's absolute path away, but a
 * compiler cache may hand the compiler paths relative to the build
 * directory instead ("../lib/bug.cc"), which the map does not catch: the
 * leading "../" and "./" steps are dropped where a name is printed. */
#ifndef _TAREL_SRCPATH_H
#define _TAREL_SRCPATH_H

static inline const char *source_path(const char *file)
{
	if (!file)
		return file;
	for (;;) {
		if (file[0] == '.' && file[1] == '.' && file[2] == '/')
			file += 3;
		else if (file[0] == '.' && file[1] == '/')
			file += 2;
		else
			return file;
	}
}

#endif
