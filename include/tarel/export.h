/* Exporting symbols to loadable modules.
 *
 * Temporary: until the module loader and its symbol table exist, an export
 * only checks that the symbol is defined where it is exported.  The loader
 * replaces these with entries in the image's table of exported symbols
 * (name, address and version checksum) that modules are linked against. */
#ifndef _TAREL_EXPORT_H
#define _TAREL_EXPORT_H

#define __TAREL_EXPORT_CHECK(sym)                                                \
	static_assert(sizeof(&(sym)) != 0, "exported symbol must be defined")

#define EXPORT_SYMBOL(sym) __TAREL_EXPORT_CHECK(sym)
#define EXPORT_SYMBOL_GPL(sym) __TAREL_EXPORT_CHECK(sym)
#define EXPORT_SYMBOL_NS(sym, ns) __TAREL_EXPORT_CHECK(sym)
#define EXPORT_SYMBOL_NS_GPL(sym, ns) __TAREL_EXPORT_CHECK(sym)

#endif
