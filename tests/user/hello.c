/* The smallest user-space test: prints a line and exits with status 0. */
#include <stdio.h>

int main(int argc, char **argv)
{
	printf("user: hello from %s\n", argc > 0 ? argv[0] : "?");
	return 0;
}
