// The twenty photographs compiled into the program, in picture-number order.
#include "assets/pictures.h"

namespace assets {

// Entry n-1 holds photograph n, whose resource name starts with that two-digit number, since
// picture(number) reads Pictures.at(number - 1): picture(3) gives the duck entry, and picture(0)
// or picture(21) throws std::out_of_range. Each entry gives the resource path, the width and
// height in pixels and the author credit, in PictureInfo's field order, so inserting or reordering
// an entry renumbers every later picture.
const std::array<PictureInfo, PictureCount> Pictures = {{
    {":/photos/01-bull.jpg", 436, 258, "Tux Paint stamps contributors"},
    {":/photos/02-cow.jpg", 375, 247, "Dohduhdah"},
    {":/photos/03-duck.jpg", 250, 296, "Bernard Spragg"},
    {":/photos/04-egg.jpg", 227, 196, "qABCs contributors"},
    {":/photos/05-cat.jpg", 417, 332, "Loliloli"},
    {":/photos/06-goat.jpg", 325, 327, "JoachimKohlerBremen"},
    {":/photos/07-goose.jpg", 245, 308, "qABCs contributors"},
    {":/photos/08-hen.jpg", 289, 337, "Tranquilles"},
    {":/photos/09-horse.jpg", 403, 278, "Eatcha"},
    {":/photos/10-lamb.jpg", 305, 308, "Tux Paint stamps contributors"},
    {":/photos/11-mouse.jpg", 300, 254, "Tux Paint stamps contributors"},
    {":/photos/12-pig.jpg", 350, 332, "Teinesavaii"},
    {":/photos/13-chick.jpg", 224, 265, "Stephan Sprinz"},
    {":/photos/14-colt.jpg", 320, 298, "qABCs contributors"},
    {":/photos/15-dog.jpg", 408, 348, "Hans Kemperman"},
    {":/photos/16-rabbit.jpg", 300, 297, "Tux Paint stamps contributors"},
    {":/photos/17-rooster.jpg", 272, 331, "Tux Paint stamps contributors"},
    {":/photos/18-sheep.jpg", 330, 350, "Rob Mitchell"},
    {":/photos/19-swan.jpg", 389, 215, "Charles J. Sharp"},
    {":/photos/20-calf.jpg", 350, 252, "Basile Morin"},
}};

} // namespace assets
