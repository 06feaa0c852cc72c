/* The system summary of sysinfo, as user space lays it out. */
#ifndef _TAREL_SYSINFO_H
#define _TAREL_SYSINFO_H

#include <tarel/stddef.h>
#include <tarel/types.h>

#ifdef TAREL_HOSTED
/* Host test programs also see the C library's record. */
#define sysinfo tarel_sysinfo
#endif

/* Load averages carry 16 fraction bits. */
#define SI_LOAD_SHIFT 16

struct sysinfo {
	long uptime;		/* seconds since boot */
	unsigned long loads[3]; /* 1, 5 and 15 minute load averages */
	unsigned long totalram;
	unsigned long freeram;
	unsigned long sharedram;
	unsigned long bufferram;
	unsigned long totalswap;
	unsigned long freeswap;
	u16 procs;
	u16 pad;
	unsigned long totalhigh;
	unsigned long freehigh;
	u32 mem_unit; /* the unit of the memory amounts, in bytes */
};

static_assert(sizeof(struct sysinfo) == 112 && offsetof(struct sysinfo, procs) == 80 &&
	      offsetof(struct sysinfo, totalhigh) == 88 && offsetof(struct sysinfo, mem_unit) == 104);

extern "C" {
int do_sysinfo(struct sysinfo *info);
/* The memory figures in pages, mem_unit the page size. */
void si_meminfo(struct sysinfo *val);
/* The swap figures. */
void si_swapinfo(struct sysinfo *val);
}

#endif
