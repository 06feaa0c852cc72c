/* Shared by the decompressor tests: inputs, the host's own compression
 * tools run on them at test time, and the two ways of calling a
 * decompress_fn (whole buffers; fill and flush) with what they saw. */
#ifndef TAREL_TEST_DECOMPRESS_HARNESS_H
#define TAREL_TEST_DECOMPRESS_HARNESS_H

#include <tarel/decompress/generic.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/host_services.h"

extern "C" unsigned int tarel_host_vmalloc_live(void);

namespace dz {

using Bytes = std::vector<unsigned char>;

/* A scratch directory, removed with its contents. */
struct TempDir {
	std::string path;

	TempDir()
	{
		char tmpl[] = "/tmp/tarel-decompress-XXXXXX";
		const char *p = mkdtemp(tmpl);

		if (!p)
			abort();
		path = p;
	}
	~TempDir()
	{
		std::string cmd = "rm -rf '" + path + "'";
		if (std::system(cmd.c_str()) != 0)
			fprintf(stderr, "could not remove %s\n", path.c_str());
	}
	std::string file(const std::string &name) const { return path + "/" + name; }
};

inline Bytes read_file(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string &path, const Bytes &b)
{
	std::ofstream f(path, std::ios::binary);
	f.write((const char *)b.data(), b.size());
}

/* Runs a shell command in dir; false when it fails. */
inline bool run_in(const TempDir &dir, const std::string &cmd)
{
	std::string full = "cd '" + dir.path + "' && " + cmd;
	return std::system(full.c_str()) == 0;
}

/* The input compressed by a host tool: cmd reads ./in and writes standard
 * output. */
inline Bytes compress(const std::string &cmd, const Bytes &input)
{
	TempDir dir;

	write_file(dir.file("in"), input);
	if (!run_in(dir, cmd + " > out")) {
		ADD_FAILURE() << "compression failed: " << cmd;
		return {};
	}
	return read_file(dir.file("out"));
}

/* Pseudo-English text. */
inline Bytes text(size_t n, unsigned seed = 1)
{
	static const char *const words[] = {
		"the", "kernel", "archive", "of", "start-up", "memory", "a", "block",
		"decompresses", "and", "to", "stream", "initial", "is", "with", "window",
		"range", "coder", "literal", "match", "distance", "in", "every", "byte",
	};
	std::mt19937 rng(seed);
	Bytes out;

	while (out.size() < n) {
		const char *w = words[rng() % (sizeof(words) / sizeof(words[0]))];

		out.insert(out.end(), w, w + strlen(w));
		out.push_back(rng() % 11 ? ' ' : '\n');
	}
	out.resize(n);
	return out;
}

inline Bytes random_bytes(size_t n, unsigned seed)
{
	std::mt19937 rng(seed);
	Bytes out(n);

	for (auto &c : out)
		c = (unsigned char)rng();
	return out;
}

/* 10 MiB of text, random (incompressible) stretches longer than an lzop
 * block, zeros, a repeated pattern and structured binary records. */
inline Bytes mixed(size_t n = 10 << 20)
{
	Bytes out;
	unsigned seed = 7;

	while (out.size() < n) {
		Bytes part;

		switch (out.size() / (1 << 20) % 5) {
		case 0:
			part = text(1 << 20, seed++);
			break;
		case 1:
			part = random_bytes(1 << 20, seed++);
			break;
		case 2:
			part.assign(1 << 19, 0);
			for (int i = 0; i < (1 << 19); i++)
				part.push_back("0123456789abcdef"[i % 13]);
			break;
		case 3:
			for (uint32_t i = 0; part.size() < (1 << 20); i++) {
				uint32_t rec[4] = { i, i * 2654435761u, 0, 0xdeadbeef };
				part.insert(part.end(), (unsigned char *)rec, (unsigned char *)(rec + 4));
			}
			break;
		default:
			part = text(1 << 20, seed++);
			for (size_t i = 0; i < part.size(); i += 97)
				part[i] = (unsigned char)(i >> 3);
			break;
		}
		out.insert(out.end(), part.begin(), part.end());
	}
	out.resize(n);
	return out;
}

/* A real cpio "newc" archive made by the host's cpio. */
inline Bytes cpio_archive()
{
	TempDir dir;

	if (!run_in(dir, "mkdir -p t/sub && cd t && printf 'hello\\n' > hello && "
			 "head -c 5000 /dev/zero | tr '\\0' 'x' > sub/xs && ln -s hello link && "
			 "seq 1 3000 > sub/numbers && find . | LC_ALL=C sort | "
			 "cpio -o -H newc --quiet > ../out")) {
		ADD_FAILURE() << "cpio failed";
		return {};
	}
	return read_file(dir.file("out"));
}

/* What one call saw. */
struct Outcome {
	int ret = 0;
	long pos = -1;
	Bytes out;
	std::vector<size_t> pieces;	/* sizes handed to flush */
	std::vector<std::string> errors;
	long live_objects = 0;		/* kmalloc'ed objects left behind */
	long live_vmalloc = 0;		/* vmalloc'ed blocks left behind */
};

/* The state of the fill and flush callbacks (plain functions). */
inline const Bytes *g_src;
inline size_t g_off;
inline Outcome *g_run;
inline long g_flush_limit = -1;	/* flush takes at most this many bytes in all */

inline long fill_fn(void *buf, unsigned long size)
{
	size_t n = std::min<size_t>(size, g_src->size() - g_off);

	memcpy(buf, g_src->data() + g_off, n);
	g_off += n;
	return (long)n;
}

inline long flush_fn(void *buf, unsigned long size)
{
	const unsigned char *p = (const unsigned char *)buf;
	unsigned long take = size;

	if (g_flush_limit >= 0) {
		take = std::min<unsigned long>(size, g_flush_limit);
		g_flush_limit -= take;
	}
	g_run->out.insert(g_run->out.end(), p, p + take);
	g_run->pieces.push_back(size);
	return (long)take;
}

inline void error_fn(const char *x)
{
	g_run->errors.push_back(x);
}

/* Whole input in; output through flush, or into an area of out_room bytes
 * (filled with 0xa5 first) when out_room is not 0. */
inline Outcome run_whole(decompress_fn *fn, const Bytes &in, size_t out_room = 0)
{
	Outcome r;
	Bytes input = in;	/* the interface takes it writable */
	long objs = tarel_host_slab_live();
	long vblocks = tarel_host_vmalloc_live();

	g_run = &r;
	if (out_room) {
		r.out.assign(out_room, 0xa5);
		r.ret = fn(input.data(), input.size(), nullptr, nullptr, r.out.data(), &r.pos,
			   error_fn);
	} else {
		r.ret = fn(input.data(), input.size(), nullptr, flush_fn, nullptr, &r.pos,
			   error_fn);
	}
	r.live_objects = tarel_host_slab_live() - objs;
	r.live_vmalloc = (long)tarel_host_vmalloc_live() - vblocks;
	g_run = nullptr;
	return r;
}

/* Input through fill, output through flush. */
inline Outcome run_streamed(decompress_fn *fn, const Bytes &in)
{
	Outcome r;
	long objs = tarel_host_slab_live();
	long vblocks = tarel_host_vmalloc_live();

	g_run = &r;
	g_src = &in;
	g_off = 0;
	r.ret = fn(nullptr, 0, fill_fn, flush_fn, nullptr, &r.pos, error_fn);
	r.live_objects = tarel_host_slab_live() - objs;
	r.live_vmalloc = (long)tarel_host_vmalloc_live() - vblocks;
	g_run = nullptr;
	return r;
}

inline Bytes bytes(std::initializer_list<int> l)
{
	Bytes b;
	for (int c : l)
		b.push_back((unsigned char)c);
	return b;
}

} // namespace dz

#endif
