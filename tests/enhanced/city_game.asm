; The fake game with the city of city_game.inc.
%include "fake_game.inc"
%include "city_game.inc"
FAKE_GAME_END
