// The image list as the windows show it: each image's display name and the
// list sorted with the program first, then by the readers' priority.
#pragma once

struct ImageEntry;

// The symbol file's name when the image has one, else the image's own name;
// the empty text for an image without debug information unless forced.
const char *ImageDisplayName(const ImageEntry *image, bool force);
// Sorts the image list (stable): the image at the head stays first, the
// others follow by the priority of their debug information.
void SortImageList();
int CompareImages(const void *a, const void *b);
