/* The firmware's machine identification (DMI/SMBIOS) as other code asks
 * for it. */
#ifndef _TAREL_DMI_H
#define _TAREL_DMI_H

/* Identification strings, numbered as the tables number them. */
enum dmi_field {
	DMI_NONE,
	DMI_BIOS_VENDOR,
	DMI_BIOS_VERSION,
	DMI_BIOS_DATE,
	DMI_SYS_VENDOR,
	DMI_PRODUCT_NAME,
	DMI_PRODUCT_VERSION,
};

extern "C" {
/* Whether the machine's field equals str. */
bool dmi_match(enum dmi_field f, const char *str);
}

#endif
