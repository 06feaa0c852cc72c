	.section ".head.text","ax"
	.globl startup_64
startup_64:
	hlt
