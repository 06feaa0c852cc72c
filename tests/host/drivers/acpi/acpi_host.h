/* Shared by the ACPI host tests: the boot options of the units under test,
 * run by name as the early option pass would, and text helpers. */
#ifndef TAREL_TEST_ACPI_HOST_H
#define TAREL_TEST_ACPI_HOST_H

#include <string.h>

#include <string>

#include <tarel/init.h>

namespace acpi_test {

/* Runs the handler of option `name` with `value` (null for a bare word);
 * -1000 when no unit linked into the program has that option. */
inline int option(const char *name, const char *value)
{
	for (const struct obs_kernel_param *p = __setup_start; p < __setup_end; p++) {
		if (strcmp(p->str, name) || !p->setup_func)
			continue;
		static char buf[256];
		if (value) {
			strncpy(buf, value, sizeof(buf) - 1);
			return p->setup_func(buf);
		}
		return p->setup_func(nullptr);
	}
	return -1000;
}

inline bool has_line(const std::string &log, const std::string &line)
{
	return log.find(line + "\n") != std::string::npos;
}

inline int count_of(const std::string &log, const std::string &text)
{
	int n = 0;
	for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
		n++;
	return n;
}

} // namespace acpi_test

#endif
