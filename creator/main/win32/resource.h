// Resource identifiers of the creator's Windows program.
#pragma once

#define IDI_QUARNYBOOTCD 1
#define IDI_PAGE_BLANK 10
#define IDI_PAGE_CHECK 11
#define IDI_PRODUCT_0 20
#define IDI_PRODUCT_1 21
#define IDI_PRODUCT_2 22
