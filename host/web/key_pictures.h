#pragma once
namespace host {

// The pictures on the page's letter keys, drawn from the program's own face
// parts (the eyes, mouth and ears of the icon's face): for each of W C S F T E
// what the letter makes the face do. A JSON object from letter to
// {"width", "rows"}, each row a string of '.' (clear) or the colour 1 to 3.
const char* key_pictures_json();

}  // namespace host
