/* Data for the variable trees and the replayed sessions: a linked list
 * built at run time, a static list that points back at itself, an array
 * of structures, nested blocks, and a loop that spins until interrupted. */
#include <stdlib.h>

struct node {
    int value;
    struct node *next;
};

struct item {
    char name[8];
    int count;
    short weight;
};

struct item items[3] = {{"apple", 3, 15}, {"pear", 5, 22}, {"plum", 7, 5}};
struct node ring[2] = {{1, &ring[1]}, {2, &ring[0]}};
struct node *head;
volatile int stop_spinning;
int big[5000];
int total;

struct node *push(struct node *list, int value) {
    struct node *n = malloc(sizeof *n);
    n->value = value;
    n->next = list;
    return n;
}

int sum_list(struct node *list) {
    int sum = 0;
    while (list) {
        sum += list->value;
        list = list->next;
    }
    return sum;
}

int blocks(int base) {
    int outer = base * 2;
    {
        int inner = outer + 1;
        {
            int innermost = inner + 1;
            outer += innermost;
        }
        outer += inner;
    }
    return outer;
}

void spin(void) {
    while (!stop_spinning) total++;
}

int main(int argc, char **argv) {
    for (int i = 1; i <= 4; i++) head = push(head, i * 10);
    total = sum_list(head);
    total += blocks(total);
    items[1].count += total;
    if (argc > 1) spin();
    return total == 0;
}
